#include "platform/engine/PgDriver.h"

#include "platform/engine/TlsRefusal.h"

#include <QSqlError>
#include <QVariant>
#include <libpq-fe.h>
#include <vector>

Q_DECLARE_OPAQUE_POINTER(PGconn*)
Q_DECLARE_METATYPE(PGconn*)

namespace quelvar::engine {

namespace {
void wipe(QByteArray& bytes) {
    bytes.fill('\0');
}
} // namespace

ConnectionParameters pgConnectionParameters(const AliasDefinition& alias, const QString& userName) {
    ConnectionParameters parameters;
    const auto add = [&](const char* keyword, const QString& value) {
        if (!value.isEmpty()) parameters.append({QByteArray(keyword), value.toUtf8()});
    };
    add("host", alias.parameter(QStringLiteral("SERVER NAME")));
    add("port", alias.parameter(QStringLiteral("PORT")));
    add("dbname", alias.parameter(QStringLiteral("DATABASE NAME")));
    add("user", userName);
    add("sslmode", alias.parameter(QStringLiteral("SSL MODE")));
    add("sslrootcert", alias.parameter(QStringLiteral("SSL ROOT CERT")));
    add("sslcert", alias.parameter(QStringLiteral("SSL CERT")));
    add("sslkey", alias.parameter(QStringLiteral("SSL KEY")));
    add("target_session_attrs", alias.parameter(QStringLiteral("TARGET SESSION ATTRS")));
    add("connect_timeout", QStringLiteral("10"));
    // Sent in the start-up packet, which a pooler keeps per client: no SET that could outlive a transaction.
    add("client_encoding", QStringLiteral("UTF8"));
    add("application_name", QStringLiteral("Quelvar SQL"));
    return parameters;
}

PgDriver::PgDriver(ConnectionParameters parameters, QObject* parent)
    : ClientLibraryDriver(parent), parameters_(std::move(parameters)) {}

PgDriver::~PgDriver() {
    close();
}

bool PgDriver::open(const QString&, const QString&, const QString& password, const QString&, int,
                    const QString&) {
    close();
    QByteArray secret = password.toUtf8();
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (const auto& [keyword, value] : std::as_const(parameters_)) {
        keywords.push_back(keyword.constData());
        values.push_back(value.constData());
    }
    if (!secret.isEmpty()) {
        keywords.push_back("password");
        values.push_back(secret.constData());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: a database name holding '=' is a name, not a connection string.
    conn_ = PQconnectdbParams(keywords.data(), values.data(), 0);
    wipe(secret);
    if (PQstatus(conn_) != CONNECTION_OK) {
        const QString text = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        PQfinish(conn_);
        conn_ = nullptr;
        setLastError(QSqlError(tlsRefusal(text), text, QSqlError::ConnectionError));
        setOpenError(true);
        return false;
    }
    // Dates come in the server's text when a result is read as text: ISO is the form that is decoded. A
    // pooler tracks DateStyle per client, so the setting follows this connection only.
    const char* dateStyle = PQparameterStatus(conn_, "DateStyle");
    if (!dateStyle || qstrncmp(dateStyle, "ISO", 3) != 0) PQclear(PQexec(conn_, "SET DateStyle TO ISO"));
    setOpen(true);
    setOpenError(false);
    return true;
}

void PgDriver::close() {
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    setOpen(false);
}

QVariant PgDriver::handle() const {
    return conn_ ? QVariant::fromValue(conn_) : QVariant();
}

QString PgDriver::encryption() const {
    if (!conn_ || !PQsslInUse(conn_)) return {};
    const char* protocol = PQsslAttribute(conn_, "protocol");
    return protocol ? QString::fromUtf8(protocol) : QStringLiteral("TLS");
}

} // namespace quelvar::engine
