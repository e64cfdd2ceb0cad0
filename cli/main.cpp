#include "cli/ExitCode.h"
#include "cli/ExportJob.h"
#include "cli/Options.h"
#include "cli/Password.h"
#include "cli/ProgressBar.h"
#include "cli/StatementSignals.h"
#include "platform/core/ErrorMessage.h"
#include "platform/core/Exception.h"
#include "platform/core/FileName.h"
#include "platform/core/FilesInUse.h"
#include "platform/core/OutputFile.h"
#include "platform/core/SaveNotices.h"
#include "platform/core/TemporaryFiles.h"
#include "platform/core/UserTexts.h"
#include "platform/data/LocalTime.h"
#include "platform/data/StatementRunner.h"
#include "platform/engine/Connector.h"
#include "platform/engine/DatabaseFiles.h"
#include "platform/engine/DriverTypes.h"
#include "platform/engine/EngineSettings.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quelvar::cli;
using namespace quelvar::core;
using namespace quelvar::spreadsheet;
using namespace quelvar::engine;

namespace {

void printTo(FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int fail(ExitCode code, const QString& message) {
    printTo(stderr, QStringLiteral("quelvar-export: ") + oneLine(message) + QLatin1Char('\n'));
    return code;
}

// Qt's own chatter (drivers, plugins) would break the one-line-per-error promise.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) printTo(stderr, QStringLiteral("quelvar-export: ") + message + QLatin1Char('\n'));
}

QString readSqlFile(const QString& path, QString* error) {
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = QStringLiteral("não foi possível ler %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const InputRead read = readStatement(fd);
    ::close(fd);
    if (!read.error.isEmpty()) {
        *error = QStringLiteral("não foi possível ler %1: %2").arg(path, read.error);
        return {};
    }
    return QString::fromUtf8(read.bytes);
}

bool isStandardInput(const QString& path) {
    struct stat input {};
    struct stat named {};
    return ::fstat(STDIN_FILENO, &input) == 0 && ::stat(encodeFileName(path).constData(), &named) == 0 &&
           input.st_dev == named.st_dev && input.st_ino == named.st_ino;
}

// Every file the run reads or stands on: a save over any of them would destroy it beyond repair.
QString outputInUse(const ExportOptions& options, const AliasDefinition& alias, const QString& aliasFile,
                    bool readsStandardInput) {
    const QString& output = options.output;
    if (output == QLatin1String("-")) return {};
    for (const QString& file : databaseFilesOf(alias))
        if (sameFile(output, file))
            return QStringLiteral("%1 é o banco de dados do alias %2: escolha outro arquivo de saída")
                .arg(output, alias.name);
    if (sameFile(output, aliasFile))
        return QStringLiteral("%1 é o arquivo de aliases: escolha outro arquivo de saída").arg(output);
    if (!options.sqlFile.isNull() && sameFile(output, options.sqlFile))
        return QStringLiteral("%1 é o arquivo do comando SQL: escolha outro arquivo de saída").arg(output);
    if (readsStandardInput && isStandardInput(output))
        return QStringLiteral(
                   "%1 é a entrada padrão, de onde o comando é lido: escolha outro arquivo de saída")
            .arg(output);
    return {};
}

} // namespace

int main(int argc, char* argv[]) {
    quelvar::data::fixLocalTimeZoneLookup();
    removeTemporaryFilesOnSignals();
    // Names reach the system again byte for byte, even those that are not valid UTF-8.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << decodeFileName(argv[i]);
    const ParsedOptions parsed = parseOptions(arguments);
    const ExportOptions& options = parsed.options;
    if (!parsed.error.isEmpty()) return fail(ExitUsage, parsed.error + QStringLiteral(" (veja --help)"));
    if (options.help) {
        printTo(stdout, usageText());
        return ExitSaved;
    }
    if (options.version) {
        printTo(stdout, versionText());
        return ExitSaved;
    }

    if (qEnvironmentVariableIsEmpty("QUELVAR_DEBUG")) qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1; // the options are ours, not Qt's
    QCoreApplication application(qtArgc, argv);
    // Statements run beside the main thread, which stays free to take a signal and cancel them.
    quelvar::data::StatementRunner::instance().setBeside(true);
    cancelStatementsOnSignals();
    registerSpreadsheetApplication();
    const EngineSettings settings = EngineSettings::fromEnvironment();

    ExportRequest request;
    request.alias = options.alias;
    request.output = options.output;
    request.user = options.user;
    request.landscape = options.landscape;
    request.autoFit = options.autoFit;
    request.timeoutSeconds = options.timeoutSeconds;
    request.plain = options.plain;

    request.withQuery = options.withQuery;
    if (options.verbose)
        request.onConnected = [alias = options.alias](const QString& encryption) {
            printTo(stderr,
                    encryption.isEmpty()
                        ? QStringLiteral("quelvar-export: conectado a %1, sem criptografia\n").arg(alias)
                        : QStringLiteral("quelvar-export: conectado a %1 por %2\n").arg(alias, encryption));
        };

    QString script;
    if (!options.sqlFile.isNull()) {
        QString error;
        script = readSqlFile(options.sqlFile, &error);
        if (!error.isEmpty()) return fail(ExitUsage, error);
    }

    AliasDefinition alias;
    try {
        alias = Connector::resolve(settings.aliasFile, options.alias);
    } catch (const std::exception& e) {
        return fail(ExitFailed, connectionError(options.alias, errorMessage(e)));
    }
    // Whether the first line of standard input is a password follows from the options and the alias alone,
    // never from whether the connection turns out to need one: a password must never be read as SQL.
    const bool passwordLine = readsPasswordLine(alias, options.user);
    const bool readsStandardInput = options.sqlFromStdin() || (passwordLine && !standardInputIsTerminal());
    const QString inUse = outputInUse(options, alias, settings.aliasFile, readsStandardInput);
    if (!inUse.isEmpty()) return fail(ExitUsage, inUse);
    // A long statement should not run only to find that the file has nowhere to go.
    const QString problem = OutputFile::problemWith(options.output);
    if (!problem.isEmpty())
        return fail(ExitNotSaved, texts::resultsNotSaved() + texts::cannotSave(options.output, problem));

    if (passwordLine) {
        keepSecretsOutOfDumps();
        // From a pipe the password is the first line, so a statement may follow it on the same input.
        if (!standardInputIsTerminal()) {
            InputRead line = readPasswordLine();
            if (!line.error.isEmpty()) return fail(ExitUsage, line.error);
            request.password = std::move(line.bytes);
        } else if (auto typed = promptPassword(QStringLiteral("Senha para %1: ").arg(options.alias))) {
            request.password = std::move(*typed);
        }
        // An alias that logs in with no password (a STANDARD file) still had its line taken off the input.
        if (alias.driverType == QLatin1String(DriverStandard)) wipe(request.password);
    }

    if (options.sqlFromStdin()) {
        if (standardInputIsTerminal() && !options.quiet)
            printTo(stderr, QStringLiteral("Digite o comando SQL e termine com Ctrl-D:\n"));
        const InputRead read = readStatement(STDIN_FILENO);
        if (!read.error.isEmpty()) {
            wipe(request.password);
            return fail(ExitUsage, QStringLiteral("não foi possível ler a entrada padrão: ") + read.error);
        }
        script = QString::fromUtf8(read.bytes);
    }
    // Each --sql is a script of its own, in the order given. A script of one statement goes to the engine
    // exactly as given, as it always did; only a script of several is cut at its semicolons.
    auto addScript = [&](const QString& text) {
        QList<ScriptStatement> statements = splitScript(text);
        if (statements.size() == 1) statements.front().sql = text;
        request.statements += statements;
    };
    for (const QString& sql : options.sql)
        addScript(sql);
    if (options.sql.isEmpty()) addScript(script);
    if (request.statements.isEmpty()) {
        wipe(request.password);
        return fail(ExitUsage,
                    QStringLiteral("nenhum comando SQL (use --sql, --sql-file ou a entrada padrão)"));
    }
    const QString badName =
        nameSheets(request.statements, options.withQuery ? QStringList{querySheetName()} : QStringList());
    if (!badName.isEmpty()) {
        wipe(request.password);
        return fail(ExitUsage, badName);
    }

    const bool stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    ProgressBar bar(STDERR_FILENO, stderrIsTerminal);
    if (!options.quiet && (stderrIsTerminal || options.progress))
        request.onProgress = [&bar](quint64 done, quint64 total) { bar.update(done, total); };

    const ExportResult result = runExport(settings, request);
    // Stopped by a signal: the statement was cancelled on the server; the program ends as the signal says.
    endBySignal();
    bar.finish();
    const QStringList notices = takeSaveNotices();
    if (result.code != ExitSaved) return fail(result.code, result.error);
    // Data the file lacks is said even with --quiet; the file is there, so the status stays 0.
    if (!result.warning.isEmpty())
        printTo(stderr, QStringLiteral("quelvar-export: %1\n").arg(result.warning));
    if (!options.quiet)
        for (const QString& notice : notices)
            printTo(stderr, QStringLiteral("quelvar-export: ") + oneLine(notice) + QLatin1Char('\n'));
    if (result.rows == 0 && !options.quiet)
        printTo(stderr,
                QStringLiteral("quelvar-export: ") + texts::nothingToExport() +
                    QStringLiteral(" %1 tem só o cabeçalho.\n").arg(options.output));
    return ExitSaved;
}
