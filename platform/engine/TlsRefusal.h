#pragma once

#include <QString>

namespace quelvar::engine {

// Why a server connection was refused, in the user's words, when the client library's text shows that it was
// for its encryption: the server's certificate not signed by the named authority, made out for another host
// name, or a server that takes no connection without TLS (or offers none when it was required). Empty for
// any other failure.
QString tlsRefusal(const QString& engineText);

} // namespace quelvar::engine
