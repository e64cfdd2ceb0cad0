/*
 * Turns a status vector into one line of text. fb_interpret moves next on by a message per call
 * and returns zero at the end; a blank result becomes a fixed message.
 */
#include "platform/engine/FirebirdStatus.h"

namespace quelvar::engine {

QString firebirdStatusText(const ISC_STATUS* status) {
    QString text;
    char part[512];
    const ISC_STATUS* next = status;
    while (fb_interpret(part, sizeof part, &next)) {
        if (!text.isEmpty()) text += QLatin1String(" - ");
        text += QString::fromUtf8(part);
    }
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("Erro desconhecido do banco de dados") : text;
}

} // namespace quelvar::engine
