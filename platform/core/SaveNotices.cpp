/*
 * Collects notices in posting order under a mutex; taking them empties the list, so each is
 * delivered once.
 */
#include "platform/core/SaveNotices.h"

#include <QMutex>

namespace quelvar::core {

namespace {
QMutex mutex;
QStringList notices;
} // namespace

void postSaveNotice(const QString& text) {
    QMutexLocker lock(&mutex);
    notices.append(text);
}

QStringList takeSaveNotices() {
    QMutexLocker lock(&mutex);
    return std::exchange(notices, {});
}

} // namespace quelvar::core
