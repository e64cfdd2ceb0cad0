#include "platform/data/LocalTime.h"

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace quelvar::data {

void fixLocalTimeZoneLookup() {
    if (qEnvironmentVariableIsSet("TZ")) return; // the user's own choice stands
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}

} // namespace quelvar::data
