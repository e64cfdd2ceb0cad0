#pragma once

#include "platform/engine/AliasDefinition.h"
#include "platform/engine/ClientLibraryDriver.h"

struct st_mysql;

namespace quelvar::engine {

// A MySQL or MariaDB connection opened through the client library's own options, TLS ones included, which
// Qt's driver cannot all pass (no certificate check) and would split at ';' and spaces.
class MySqlDriver : public ClientLibraryDriver {
    Q_OBJECT
public:
    explicit MySqlDriver(AliasDefinition alias, QObject* parent = nullptr);
    ~MySqlDriver() override;

    // The user and the password are taken from the arguments; the rest from the alias.
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QVariant handle() const override;
    QString encryption() const override;

private:
    AliasDefinition alias_;
    st_mysql* mysql_ = nullptr;
};

} // namespace quelvar::engine
