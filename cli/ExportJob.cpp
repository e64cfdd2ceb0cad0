#include "cli/ExportJob.h"

#include "cli/Password.h"
#include "export/DBGridExport.h"
#include "export/ExportChain.h"
#include "platform/core/ErrorMessage.h"
#include "platform/core/UserTexts.h"
#include "platform/data/ReadOnlyStatement.h"
#include "platform/data/StatementRunner.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/engine/Connector.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

using namespace quelvar::core;
using namespace quelvar::exporter;
using namespace quelvar::engine;

namespace quelvar::cli {

using namespace quelvar::data;

bool readsPasswordLine(const AliasDefinition& alias, const QString& user) {
    return !user.isEmpty() || !alias.userName().isEmpty();
}

QString connectionError(const QString& alias, const QString& reason) {
    return oneLine(texts::cannotConnect() + alias +
                   QStringLiteral(": ") + reason);
}

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.trimmed();
}

ExportResult runExport(const EngineSettings& settings, ExportRequest& request) {
    ExportResult result;
    // Built as the window builds them, so the file is the one the window would save.
    const ExportChain chain(nullptr, settings);
    TDatabase& database = *chain.database;
    TQuery& query = *chain.query;
    TDBGridExcelExport& excel = *chain.excel;
    excel.SetAutoFit(request.autoFit);
    excel.setExcelReady(!request.plain);
    excel.SetOrientation(request.landscape ? woLandscape : woPortrait);

    // The login the window would ask for is answered from the command line's own password source.
    database.SetOnLogin([&request](const QString&, QString& userName, QString& password) {
        if (!request.user.isEmpty()) userName = request.user;
        password = QString::fromUtf8(request.password);
        return true;
    });
    try {
        const auto forget = qScopeGuard([&] { wipe(request.password); });
        database.SetAliasName(request.alias);
        database.Open();
    } catch (const std::exception& e) {
        return {ExitFailed, connectionError(request.alias, errorMessage(e)), 0};
    }
    if (request.onConnected) request.onConnected(database.encryption());

    // Only reading is allowed: every statement is checked before the first runs, and on a server they run
    // inside a transaction that is always rolled back. The query is closed first so that nothing is
    // pending when it ends; a workbook left unsaved is let go.
    // Each statement's clock runs from its start until its last row has been read.
    bool timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        StatementRunner::instance().cancel();
    });
    const ExportResult timedOutResult{ExitFailed, QStringLiteral("Tempo limite esgotado"), 0};

    std::optional<ReadOnlyTransaction> readOnly;
    const auto closeQuery = qScopeGuard([&] {
        excel.discardWorkbook();
        query.Close();
        readOnly.reset();
    });
    const qsizetype count = request.statements.size();
    // In a script, which statement a message is about.
    auto about = [&](qsizetype i, const QString& message) {
        return count == 1 ? message
                          : QStringLiteral("comando %1 (planilha %2): %3")
                                .arg(i + 1)
                                .arg(request.statements[i].sheetName, message);
    };
    qsizetype checking = 0;
    try {
        readOnly.emplace(database.connection());
        for (; checking < count; ++checking) {
            const QString refusal = readOnlyRefusal(database.connection(), request.statements[checking].sql);
            if (!refusal.isEmpty()) return {ExitUsage, about(checking, refusal), 0};
        }
    } catch (const std::exception& e) {
        const QString why = oneLine(errorMessage(e));
        return {ExitFailed, checking < count ? about(checking, why) : why, 0};
    }

    quint64 rowsBefore = 0; // of the statements already saved in sheets
    excel.SetOnProgress([&](QObject*, quint32, quint32 max, quint32 position, const QString&, bool& keepGoing) {
        if (timedOut) keepGoing = false;
        result.rows = rowsBefore + position;
        // A later statement's rows are not known, so neither is the whole until the last ends.
        if (request.onProgress)
            request.onProgress(result.rows, max && count == 1 ? rowsBefore + max : UnknownTotal);
    });
    const QString notSaved = texts::resultsNotSaved();
    QList<QVariantList> ran{{QStringLiteral("Planilha"), QStringLiteral("Comando SQL"), QStringLiteral("Alias"),
                             QStringLiteral("Executado em"), QStringLiteral("Linhas")}};
    // Named before the first sheet: the workbook encodes its rows for this file's format as they come.
    excel.SetFileName(request.output);
    try {
        for (const ScriptStatement& statement : request.statements) {
            const QDateTime started = QDateTime::currentDateTime();
            try {
                query.Close();
                query.SQL().clear();
                query.SQL().append(statement.sql);
                // The export reads every row straight away, once: the rows stream past and none is kept.
                query.SetReadsEveryRow(true);
                query.SetUniDirectional(true);
                if (request.timeoutSeconds > 0) timeout.start(std::chrono::seconds(request.timeoutSeconds));
                query.Open();
            } catch (const std::exception& e) {
                if (timedOut) return timedOutResult;
                return {ExitFailed, about(&statement - request.statements.constData(), oneLine(errorMessage(e))), 0};
            }
            result.rows = rowsBefore;
            const bool filled = excel.exportSheet(statement.sheetName);
            timeout.stop();
            if (!filled) break; // the save below tells why
            ran.append({statement.sheetName, statement.sql, request.alias, started, qulonglong(result.rows - rowsBefore)});
            rowsBefore = result.rows;
        }
        if (request.withQuery && ran.size() == count + 1) {
            ran.append(QVariantList());
            ran.append({QStringLiteral("Programa"), QStringLiteral("quelvar-export " QUELVAR_VERSION)});
            excel.addTableSheet(querySheetName(), ran);
        }
        const ExportOutcome outcome = excel.saveWorkbook(request.output);
        if (timedOut && !outcome.saved) return timedOutResult;
        // Rows that could not be read are the statement's failure, not the file's.
        if (!outcome.saved) {
            result.code = outcome.readFailed ? ExitFailed : ExitNotSaved;
            result.error = oneLine(outcome.readFailed ? outcome.error : notSaved + outcome.error);
        } else if (request.onProgress) {
            // Only now is the total known.
            request.onProgress(result.rows, result.rows);
        }
        result.warning = cutTextsWarning(outcome);
    } catch (const std::exception& e) {
        return {ExitNotSaved, oneLine(notSaved + errorMessage(e)), 0};
    }
    return result;
}

} // namespace quelvar::cli
