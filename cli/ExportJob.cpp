#include "cli/ExportJob.h"

#include "cli/Password.h"
#include "export/DBGridExport.h"
#include "platform/core/Exception.h"
#include "platform/data/ReadOnlyStatement.h"
#include "platform/controls/TDBGrid.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/TSession.h"
#include "platform/engine/DriverTypes.h"
#include "platform/forms/ModalHook.h"

#include <QDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <optional>

namespace {

const QString SessionName = QStringLiteral("QuelvarExport");
const QString DatabaseName = QStringLiteral("@Conecta");

QString messageOf(const std::exception& e) {
    const auto* known = dynamic_cast<const Exception*>(&e);
    return known ? known->message() : QString::fromUtf8(e.what());
}

// The connection asks for the login through the "Database Login" dialog; here the command line answers it.
class LoginAnswer {
public:
    LoginAnswer(const QString& user, const QByteArray& password)
        : previous_(setModalHook([this](QDialog& dialog) { return answer(dialog); })), user_(user),
          password_(QString::fromUtf8(password)) {}
    ~LoginAnswer() {
        setModalHook(previous_);
        wipe(password_);
    }

private:
    int answer(QDialog& dialog) {
        auto* user = dialog.findChild<QLineEdit*>(QStringLiteral("UserName"));
        auto* password = dialog.findChild<QLineEdit*>(QStringLiteral("Password"));
        if (dialog.objectName() != QLatin1String("LoginDialog") || !user || !password)
            return QDialog::Rejected;
        if (!user_.isEmpty()) user->setText(user_);
        password->setText(password_);
        return QDialog::Accepted;
    }

    ModalHook previous_;
    QString user_;
    QString password_;
};

// An alias without a user name makes no login: libpq then takes the user and password from its environment.
class LibpqEnvironment {
public:
    LibpqEnvironment(const QString& user, const QByteArray& password) {
        if (!user.isEmpty()) set("PGUSER", user.toLocal8Bit());
        if (!password.isEmpty()) set("PGPASSWORD", password);
    }
    ~LibpqEnvironment() {
        for (const char* name : set_)
            qunsetenv(name);
    }

private:
    void set(const char* name, const QByteArray& value) {
        qputenv(name, value);
        set_.push_back(name);
    }
    std::vector<const char*> set_;
};

} // namespace

bool needsPassword(const AliasDefinition& alias, const QString& user) {
    if (alias.driverType == QLatin1String(DriverStandard)) return false;
    return !user.isEmpty() || !alias.userName().isEmpty();
}

QString connectionError(const QString& alias, const QString& reason) {
    return oneLine(QStringLiteral("Não foi Possivel Conectar ao Banco de Dados: ") + alias +
                   QStringLiteral(": ") + reason);
}

QString oneLine(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.trimmed();
}

ExportResult runExport(ExportRequest& request) {
    ExportResult result;
    // Built as the window builds them, so the file is the one the window would save.
    TSession session(nullptr, SessionName);
    TDatabase database(nullptr, &session);
    database.SetDatabaseName(DatabaseName);
    TQuery query;
    query.SetSessionName(SessionName);
    query.SetDatabaseName(DatabaseName);
    TDataSource source;
    source.SetDataSet(&query);
    TDBGrid grid;
    grid.SetDataSource(&source);
    TDBGridExcelExport excel;
    excel.SetGrid(&grid);
    excel.SetCaption(QStringLiteral("Exporting to MS Excel..."));
    excel.SetAutoFit(request.autoFit);
    excel.SetOrientation(request.landscape ? woLandscape : woPortrait);

    try {
        LoginAnswer login(request.user, request.password);
        LibpqEnvironment environment(request.user, request.password);
        wipe(request.password);
        database.SetAliasName(request.alias);
        database.Open();
    } catch (const std::exception& e) {
        return {ExitFailed, connectionError(request.alias, messageOf(e)), 0};
    }

    // Only reading is allowed: checked before anything runs, and on a server inside a transaction that
    // is always rolled back. The query is closed first so that nothing is pending when it ends.
    std::optional<ReadOnlyTransaction> readOnly;
    const auto closeQuery = qScopeGuard([&] {
        query.Close();
        readOnly.reset();
    });
    try {
        readOnly.emplace(database.connection());
        const QString refusal = readOnlyRefusal(database.connection(), request.sql);
        if (!refusal.isEmpty()) return {ExitUsage, refusal, 0};
        query.SQL().append(request.sql);
        query.Open();
    } catch (const std::exception& e) {
        return {ExitFailed, oneLine(messageOf(e)), 0};
    }

    excel.SetFileName(request.output);
    excel.SetOnProgress([&](QObject*, quint32, quint32 max, quint32 position, const QString&, bool&) {
        result.rows = position;
        if (request.onProgress) request.onProgress(position, max);
    });
    const int errorsBefore = excel.ExportErrorCount();
    bool written = false;
    try {
        written = excel.RunExport();
    } catch (const std::exception& e) {
        return {ExitNotSaved,
                oneLine(QStringLiteral("Não foi possível salvar os resultados: ") + messageOf(e)), 0};
    }
    // A failed save leaves RunExport true: only the error count tells.
    if (!written || excel.ExportErrorCount() != errorsBefore) {
        result.code = ExitNotSaved;
        result.error =
            oneLine(QStringLiteral("Não foi possível salvar os resultados: ") + excel.LastExceptionMessage());
    }
    return result;
}
