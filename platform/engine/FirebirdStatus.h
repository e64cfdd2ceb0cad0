#pragma once

#include <QString>
#include <ibase.h>

namespace quelvar::engine {

// The client library's text for a status vector, its messages joined by " - ".
QString firebirdStatusText(const ISC_STATUS* status);

} // namespace quelvar::engine
