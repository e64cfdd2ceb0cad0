/*
 * Connects to a MySQL or MariaDB server through the client library, with the TLS mode and
 * certificates taken from the alias. open() sets the options before connecting, because they have
 * no effect on a connection already made, and then checks that a required TLS was really obtained.
 * Each failure closes the handle and sets the last error. mysql_ is non-null from mysql_init until
 * close(), and handle() and encryption() go by it.
 */
#include "platform/engine/MySqlDriver.h"

#include "platform/engine/TlsRefusal.h"

#include <QSqlError>
#include <QVariant>
#include <mysql.h>
#include <mysqld_error.h>

// Lets QVariant carry the pointer under its own type, as handle() needs.
Q_DECLARE_METATYPE(MYSQL*)

namespace quelvar::engine {

MySqlDriver::MySqlDriver(AliasDefinition alias, QObject* parent)
    : ClientLibraryDriver(parent), alias_(std::move(alias)) {}

MySqlDriver::~MySqlDriver() {
    close();
}

bool MySqlDriver::open(const QString&, const QString& user, const QString& password, const QString&, int port,
                       const QString&) {
    close();
    mysql_ = mysql_init(nullptr);
    if (!mysql_) {
        setLastError(QSqlError(QStringLiteral("Sem memória para a conexão"), {}, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    // The unit is seconds.
    const unsigned timeout = 10;
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Matches the toUtf8() and fromUtf8() conversions used here, and covers characters of four
    // bytes.
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");

    const QString mode = alias_.parameter(QStringLiteral("SSL MODE"));
    bool enforced = false;
    const QByteArray ca = alias_.parameter(QStringLiteral("SSL CA")).toUtf8();
    const QByteArray cert = alias_.parameter(QStringLiteral("SSL CERT")).toUtf8();
    const QByteArray key = alias_.parameter(QStringLiteral("SSL KEY")).toUtf8();
    if (mode != QLatin1String("disabled")) {
        // Asked for even when merely preferred: the library then encrypts whenever the server offers TLS.
        mysql_ssl_set(mysql_, key.isEmpty() ? nullptr : key.constData(),
                      cert.isEmpty() ? nullptr : cert.constData(), ca.isEmpty() ? nullptr : ca.constData(),
                      nullptr, nullptr);
        // "verify-identity" turns on both enforcement and the host name check, "required" only
        // enforcement. enforced is kept outside the block because it is tested again after the
        // connection.
        enforced = mode == QLatin1String("required") || mode.startsWith(QLatin1String("verify"));
        const my_bool enforce = enforced;
        mysql_options(mysql_, MYSQL_OPT_SSL_ENFORCE, &enforce);
        const my_bool verifyHost = mode == QLatin1String("verify-identity");
        mysql_options(mysql_, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verifyHost);
        // "localhost" would mean the local socket, which carries no TLS: a required one goes over TCP.
        if (enforce) {
            const unsigned tcp = MYSQL_PROTOCOL_TCP;
            mysql_options(mysql_, MYSQL_OPT_PROTOCOL, &tcp);
        }
    }

    const QByteArray host = alias_.parameter(QStringLiteral("SERVER NAME")).toUtf8();
    const QByteArray database = alias_.parameter(QStringLiteral("DATABASE NAME")).toUtf8();
    const QByteArray userName = user.toUtf8();
    QByteArray secret = password.toUtf8();
    // An empty host or database is passed as null and a port of zero or less as 0, which leaves
    // the choice to the library's defaults. The host and the database come from the alias, the
    // port from the argument.
    const bool connected =
        mysql_real_connect(mysql_, host.isEmpty() ? nullptr : host.constData(), userName.constData(),
                           secret.constData(), database.isEmpty() ? nullptr : database.constData(),
                           port > 0 ? unsigned(port) : 0, nullptr, CLIENT_MULTI_STATEMENTS) != nullptr;
    // The local copy is overwritten on success and on failure alike, before the result is looked
    // at.
    secret.fill('\0');
    if (!connected) {
        // The error number, the message and the server's capabilities all live in the handle, so
        // they are read before close() frees it.
        const unsigned error = mysql_errno(mysql_);
        const QString text = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(mysql_error(mysql_))).arg(error);
        QString reason = tlsRefusal(text);
        // MariaDB answers a connection in the clear that require_secure_transport refuses as a wrong login.
        unsigned long capabilities = 0;
        // The hint is given only if tlsRefusal() found no reason, the login was denied, the
        // connection was in the clear and the server announces TLS. The wrong password stays in
        // the wording because both causes look alike here.
        if (reason.isEmpty() &&
            (error == ER_ACCESS_DENIED_ERROR || error == ER_ACCESS_DENIED_NO_PASSWORD_ERROR) &&
            !mysql_get_ssl_cipher(mysql_) &&
            mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_CAPABILITIES, &capabilities) == 0 &&
            (capabilities & CLIENT_SSL))
            reason =
                QStringLiteral("o servidor recusou a conexão sem TLS (ele pode exigir TLS: veja SSL MODE) "
                               "ou o usuário e a senha");
        // The error is set after closing, from strings that no longer depend on the handle.
        close();
        setLastError(QSqlError(reason, text, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    // The library refuses a server without TLS before the login only when it checks the host name; in the
    // other modes that require TLS the refusal comes here, once the server has seen only a scrambled
    // proof of the password.
    if (enforced && !mysql_get_ssl_cipher(mysql_)) {
        // The login has succeeded by now, so the session must be ended before the refusal is
        // reported.
        close();
        const QString text = QStringLiteral("SSL is required, but the server does not support it");
        setLastError(QSqlError(tlsRefusal(text), text, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void MySqlDriver::close() {
    // Needed after a failed connection too, since mysql_init allocated the object. Clearing the
    // pointer makes a second call harmless.
    if (mysql_) mysql_close(mysql_);
    mysql_ = nullptr;
    setOpen(false);
}

QVariant MySqlDriver::handle() const {
    // The variant carries the pointer itself, not a copy of the connection, so it must not be used
    // after close().
    return mysql_ ? QVariant::fromValue(mysql_) : QVariant();
}

QString MySqlDriver::encryption() const {
    // No cipher means a connection in the clear, told to the caller by an empty string.
    if (!mysql_ || !mysql_get_ssl_cipher(mysql_)) return {};
    const char* version = nullptr;
    // When the library cannot name the protocol version, the plain "TLS" below still tells an
    // encrypted connection from an open one.
    if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_TLS_VERSION, &version) == 0 && version && *version)
        return QString::fromUtf8(version);
    return QStringLiteral("TLS");
}

} // namespace quelvar::engine
