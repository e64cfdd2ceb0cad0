#include "cli/ExitCode.h"
#include "cli/ExportJob.h"
#include "cli/Options.h"
#include "cli/Password.h"
#include "cli/ProgressBar.h"
#include "platform/core/ErrorMessage.h"
#include "platform/core/Exception.h"
#include "platform/core/FileName.h"
#include "platform/core/FilesInUse.h"
#include "platform/core/TemporaryFiles.h"
#include "platform/data/LocalTime.h"
#include "platform/engine/Connector.h"
#include "platform/engine/EngineSettings.h"
#include "platform/spreadsheet/OutputFile.h"
#include "platform/spreadsheet/Registration.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    QFile file;
    const int fd = ::open(encodeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = QStringLiteral("não foi possível ler %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0) ::close(fd);
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The database and the alias file are the two files a wrong --output would destroy beyond repair.
QString outputInUse(const QString& output, const AliasDefinition& alias, const QString& aliasFile) {
    if (sameExistingFile(output, alias.physicalPath))
        return QStringLiteral("%1 é o banco de dados do alias %2: escolha outro arquivo de saída")
            .arg(output, alias.name);
    if (sameExistingFile(output, aliasFile))
        return QStringLiteral("%1 é o arquivo de aliases: escolha outro arquivo de saída").arg(output);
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
    registerSpreadsheetApplication();
    const EngineSettings settings = EngineSettings::fromEnvironment();

    ExportRequest request;
    request.alias = options.alias;
    request.output = options.output;
    request.user = options.user;
    request.landscape = options.landscape;
    request.autoFit = options.autoFit;

    if (!options.sqlFile.isNull()) {
        QString error;
        request.sql = readSqlFile(options.sqlFile, &error);
        if (!error.isEmpty()) return fail(ExitUsage, error);
    } else if (!options.sql.isNull()) {
        request.sql = options.sql;
    }

    AliasDefinition alias;
    try {
        alias = Connector::resolve(settings.aliasFile, options.alias);
    } catch (const std::exception& e) {
        return fail(ExitFailed, connectionError(options.alias, errorMessage(e)));
    }
    const QString inUse = outputInUse(options.output, alias, settings.aliasFile);
    if (!inUse.isEmpty()) return fail(ExitUsage, inUse);
    // A long statement should not run only to find that the file has nowhere to go.
    const QString problem = OutputFile::problemWith(options.output);
    if (!problem.isEmpty())
        return fail(
            ExitNotSaved,
            QStringLiteral("Não foi possível salvar os resultados: Não foi possível salvar \"%1\": %2")
                .arg(options.output, problem));

    if (needsPassword(alias, options.user)) {
        // From a pipe the password is the first line, so a statement may follow it on the same input.
        if (!standardInputIsTerminal()) {
            request.password = readStandardInputLine();
        } else if (auto typed = promptPassword(QStringLiteral("Senha para %1: ").arg(options.alias))) {
            request.password = *typed;
        }
    }

    if (options.sqlFromStdin()) {
        if (standardInputIsTerminal() && !options.quiet)
            printTo(stderr, QStringLiteral("Digite o comando SQL e termine com Ctrl-D:\n"));
        request.sql = QString::fromUtf8(readStandardInput());
    }
    if (request.sql.trimmed().isEmpty()) {
        wipe(request.password);
        return fail(ExitUsage,
                    QStringLiteral("nenhum comando SQL (use --sql, --sql-file ou a entrada padrão)"));
    }

    const bool stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    ProgressBar bar(STDERR_FILENO, stderrIsTerminal);
    if (!options.quiet && (stderrIsTerminal || options.progress))
        request.onProgress = [&bar](quint64 done, quint64 total) { bar.update(done, total); };

    const ExportResult result = runExport(settings, request);
    bar.finish();
    if (result.code != ExitSaved) return fail(result.code, result.error);
    // Data the file lacks is said even with --quiet; the file is there, so the status stays 0.
    if (!result.warning.isEmpty())
        printTo(stderr, QStringLiteral("quelvar-export: %1\n").arg(result.warning));
    if (result.rows == 0 && !options.quiet)
        printTo(stderr,
                QStringLiteral("quelvar-export: Nenhum registro a ser Exportado! %1 tem só o cabeçalho.\n")
                    .arg(options.output));
    return ExitSaved;
}
