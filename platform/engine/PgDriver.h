#pragma once

#include "platform/engine/AliasDefinition.h"
#include "platform/engine/ClientLibraryDriver.h"

#include <QByteArray>
#include <QList>
#include <utility>

struct pg_conn;

namespace quelvar::engine {

using ConnectionParameters = QList<std::pair<QByteArray, QByteArray>>;

// The keyword/value pairs libpq gets for a POSTGRESQL alias and a user, the password aside: each alias value
// is one parameter as typed, never text of a connection string, so nothing in it can open another.
ConnectionParameters pgConnectionParameters(const AliasDefinition& alias, const QString& userName);

// A PostgreSQL connection opened by PQconnectdbParams with those parameters.
class PgDriver : public ClientLibraryDriver {
    Q_OBJECT
public:
    explicit PgDriver(ConnectionParameters parameters, QObject* parent = nullptr);
    ~PgDriver() override;

    // Only the password is taken from the arguments; the rest came with the parameters.
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QVariant handle() const override;
    QString encryption() const override;

private:
    ConnectionParameters parameters_;
    pg_conn* conn_ = nullptr;
};

} // namespace quelvar::engine
