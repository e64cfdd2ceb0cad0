#include "platform/data/LocalTime.h"

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

void fixLocalTimeZoneLookup() {
    static const bool done = [] {
        if (qEnvironmentVariableIsSet("TZ")) return true;
        qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
        tzset();
        return true;
    }();
    (void)done;
}
