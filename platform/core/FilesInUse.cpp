#include "platform/core/FilesInUse.h"

#include "platform/core/FileName.h"

#include <QList>
#include <QMutex>
#include <optional>
#include <sys/stat.h>

namespace quelvar::core {

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

struct InUse {
    QString path;
    Identity identity;
    int count;
};

std::optional<Identity> identityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

QMutex mutex;
QList<InUse> inUse;

} // namespace

void markFileInUse(const QString& path) {
    const auto identity = identityOf(path);
    if (!identity) return;
    QMutexLocker lock(&mutex);
    for (InUse& file : inUse)
        if (file.identity == *identity) {
            ++file.count;
            return;
        }
    inUse.append({path, *identity, 1});
}

void releaseFileInUse(const QString& path) {
    const auto identity = identityOf(path);
    QMutexLocker lock(&mutex);
    for (qsizetype i = 0; i < inUse.size(); ++i) {
        // A file replaced meanwhile is still released by the name it was marked under.
        if ((identity && inUse[i].identity == *identity) || inUse[i].path == path) {
            if (--inUse[i].count == 0) inUse.removeAt(i);
            return;
        }
    }
}

QString fileInUseAt(const QString& output) {
    const auto identity = identityOf(output);
    if (!identity) return {};
    QMutexLocker lock(&mutex);
    for (const InUse& file : inUse)
        if (file.identity == *identity) return file.path;
    return {};
}

bool sameExistingFile(const QString& a, const QString& b) {
    const auto first = identityOf(a);
    return first && first == identityOf(b);
}

} // namespace quelvar::core
