#include "platform/data/LocalTime.h"

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace quelvar::data {

void fixLocalTimeZoneLookup() {
    static const bool done = [] {
        if (qEnvironmentVariableIsSet("TZ")) return true;
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
        tzset();
        return true;
    }();
    (void)done;
}

} // namespace quelvar::data
