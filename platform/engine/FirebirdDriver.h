#pragma once

#include "platform/engine/AliasDefinition.h"
#include "platform/engine/ClientLibraryDriver.h"

#include <QByteArray>

namespace quelvar::engine {

// The attachment's parameter block for an INTRBASE alias and a user, the password aside: the character set,
// the role and the wire encryption go in items of their own, never through text that is split again.
QByteArray firebirdAttachmentParameters(const AliasDefinition& alias, const QString& userName);

// A Firebird attachment made by the client library with those parameters, which Qt's driver cannot pass (it
// knows only the character set and the role). Its handle is the client library's, as Qt's driver gives it.
class FirebirdDriver : public ClientLibraryDriver {
    Q_OBJECT
public:
    explicit FirebirdDriver(AliasDefinition alias, QObject* parent = nullptr);
    ~FirebirdDriver() override;

    // The user and the password are taken from the arguments; the rest from the alias.
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& options) override;
    void close() override;
    QVariant handle() const override;
    QString encryption() const override;

private:
    AliasDefinition alias_;
    unsigned int attachment_ = 0;
    bool encrypted_ = false;
};

} // namespace quelvar::engine
