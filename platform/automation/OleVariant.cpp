/*
 * Raises the error that get, put and call end in when the variant holds no object to ask.
 */
#include "platform/automation/OleVariant.h"

#include "platform/automation/OleError.h"

namespace quelvar::automation {

void OleVariant::noObject(QStringView member) const {
    throw EOleError(QStringLiteral("Cannot reach member \"%1\": the variant holds no object%2")
                        .arg(member, isEmpty() ? QStringLiteral(" (it is empty)") : QString()));
}

} // namespace quelvar::automation
