#include "platform/data/LocalTime.h"

#include <QByteArray>
#include <QtGlobal>
#include <cstring>
#include <ctime>
#include <utility>

extern char** environ;

namespace quelvar::data {

namespace {

// The C library looks TZ up in the environment on every local-time conversion, entry by entry: first in
// line, it is found at once whatever else the environment holds.
void putZoneFirstInEnvironment() {
    if (!environ) return;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "TZ=", 3) == 0) {
            std::swap(*entry, environ[0]);
            return;
        }
}

} // namespace

void fixLocalTimeZoneLookup() {
    if (!qEnvironmentVariableIsSet("TZ")) { // else the user's own choice stands
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
        tzset();
    }
    putZoneFirstInEnvironment();
}

} // namespace quelvar::data
