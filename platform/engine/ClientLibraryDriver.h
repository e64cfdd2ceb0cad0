#pragma once

#include <QSqlDriver>
#include <QSqlResult>
#include <QString>

namespace quelvar::engine {

// A Qt connection over a server connection that we open ourselves through the client library, so that every
// setting reaches the library as its own parameter. Statements never go through Qt here: the data set library
// reads the library's handle (handle()) and runs them itself.
class ClientLibraryDriver : public QSqlDriver {
    Q_OBJECT
public:
    using QSqlDriver::QSqlDriver;

    bool hasFeature(DriverFeature feature) const override;
    QSqlResult* createResult() const override;

    // The protocol that encrypts the connection ("TLSv1.3"), or empty when it is not encrypted.
    virtual QString encryption() const = 0;
};

// The encryption of an open connection (see ClientLibraryDriver::encryption); empty when it is not encrypted
// or not known to be (a connection through one of Qt's own drivers).
QString connectionEncryption(const QSqlDatabase& db);

} // namespace quelvar::engine
