#include "cli/ExitCode.h"
#include "cli/ExportJob.h"
#include "cli/Options.h"
#include "cli/Password.h"
#include "cli/ProgressBar.h"
#include "platform/core/Exception.h"
#include "platform/engine/Connector.h"
#include "platform/spreadsheet/Registration.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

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

// Qt's own chatter (fonts, the offscreen platform) would break the one-line-per-error promise.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) printTo(stderr, QStringLiteral("quelvar-export: ") + message + QLatin1Char('\n'));
}

QString readSqlFile(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("não foi possível ler %1: %2").arg(path, file.errorString());
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

} // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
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

    // The grid is a widget, but nothing is ever shown: never ask for a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUELVAR_DEBUG")) qInstallMessageHandler(quietQtMessages);
    int qtArgc = 1; // the options are ours, not Qt's
    QApplication application(qtArgc, argv);
    registerSpreadsheetApplication();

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

    // A long statement should not run only to find that the file has nowhere to go.
    const QFileInfo target(options.output);
    if (!QFileInfo(target.absolutePath()).isDir() || target.isDir())
        return fail(ExitNotSaved,
                    QStringLiteral("Não foi possível salvar os resultados: %1 não é um caminho de "
                                   "arquivo utilizável")
                        .arg(options.output));

    try {
        if (needsPassword(Connector::resolve(options.alias), options.user)) {
            // From a pipe the password is the first line, so a statement may follow it on the same input.
            if (!standardInputIsTerminal()) {
                request.password = readStandardInputLine();
            } else if (auto typed = promptPassword(QStringLiteral("Senha para %1: ").arg(options.alias))) {
                request.password = *typed;
            }
        }
    } catch (const std::exception& e) {
        const auto* known = dynamic_cast<const Exception*>(&e);
        return fail(ExitFailed,
                    connectionError(options.alias, known ? known->message() : QString::fromUtf8(e.what())));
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

    const ExportResult result = runExport(request);
    bar.finish();
    if (result.code != ExitSaved) return fail(result.code, result.error);
    if (result.rows == 0 && !options.quiet)
        printTo(stderr,
                QStringLiteral("quelvar-export: Nenhum registro a ser Exportado! %1 tem só o cabeçalho.\n")
                    .arg(options.output));
    return ExitSaved;
}
