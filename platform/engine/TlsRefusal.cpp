#include "platform/engine/TlsRefusal.h"

namespace quelvar::engine {

namespace {
struct Sign {
    const char* text; // found in the library's or the server's message, case aside
    const char* reason;
};

// libpq, MariaDB's client and OpenSSL word these the same in every release we build against.
const Sign Signs[] = {
    {"does not match host name", "o certificado do servidor não é do nome de host do alias"},
    {"hostname mismatch", "o certificado do servidor não é do nome de host do alias"},
    // MariaDB's client says so once the chain has been found good: only the host name is left.
    {"Validation of SSL server certificate failed",
     "o certificado do servidor não é do nome de host do alias"},
    {"certificate verify failed", "o certificado do servidor não foi assinado pela autoridade indicada"},
    {"unable to get local issuer certificate",
     "o certificado do servidor não foi assinado pela autoridade indicada"},
    {"self-signed certificate", "o certificado do servidor não foi assinado pela autoridade indicada"},
    {"self signed certificate", "o certificado do servidor não foi assinado pela autoridade indicada"},
    {"server does not support SSL", "o servidor não aceita conexões com TLS, e o alias as exige"},
    {"SSL is required, but the server does not support it",
     "o servidor não aceita conexões com TLS, e o alias as exige"},
    {"no encryption", "o servidor recusa conexões sem TLS"},
    {"insecure transport are prohibited", "o servidor recusa conexões sem TLS"},
};
} // namespace

QString tlsRefusal(const QString& engineText) {
    for (const Sign& sign : Signs)
        if (engineText.contains(QLatin1String(sign.text), Qt::CaseInsensitive))
            return QString::fromUtf8(sign.reason);
    return {};
}

} // namespace quelvar::engine
