#include "platform/core/FilesInUse.h"

#include "platform/core/FileName.h"
#include "platform/core/SymbolicLinks.h"

#include <QList>
#include <QMutex>
#include <climits>
#include <cstdlib>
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
    std::optional<Identity> identity;
    QByteArray place; // the real folder and the name, for a file that may not exist yet
    int count;
};

std::optional<Identity> identityOf(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// The name's folder with every link resolved, and its last part: one place whether the file exists or not.
// A name that is itself a link is followed first, so a link to a journal's place is caught too.
QByteArray placeOf(const QString& path) {
    if (path.isEmpty()) return {};
    // Where the links lead, as far as they can be followed.
    const QByteArray name = followLinks(encodeFileName(path)).path;
    const qsizetype slash = name.lastIndexOf('/');
    const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                              : slash == 0 ? QByteArrayLiteral("/")
                                           : name.left(slash);
    const QByteArray base = name.mid(slash + 1);
    if (base.isEmpty() || base == "." || base == "..") return {};
    char resolved[PATH_MAX];
    if (!::realpath(folder.constData(), resolved)) return {};
    return QByteArray(resolved) + '/' + base;
}

bool sameThing(const InUse& file, const std::optional<Identity>& identity, const QByteArray& place) {
    if (identity && file.identity) return *identity == *file.identity;
    return !place.isEmpty() && place == file.place;
}

QMutex mutex;
QList<InUse> inUse;

} // namespace

void markFileInUse(const QString& path) {
    const auto identity = identityOf(path);
    const QByteArray place = placeOf(path);
    if (!identity && place.isEmpty()) return;
    QMutexLocker lock(&mutex);
    for (InUse& file : inUse)
        if (sameThing(file, identity, place)) {
            ++file.count;
            return;
        }
    inUse.append({path, identity, place, 1});
}

void releaseFileInUse(const QString& path) {
    const auto identity = identityOf(path);
    const QByteArray place = placeOf(path);
    QMutexLocker lock(&mutex);
    for (qsizetype i = 0; i < inUse.size(); ++i) {
        // A file made, replaced or removed meanwhile is still released by the name it was marked under.
        if (inUse[i].path == path || sameThing(inUse[i], identity, place)) {
            if (--inUse[i].count == 0) inUse.removeAt(i);
            return;
        }
    }
}

QString fileInUseAt(const QString& output) {
    const auto identity = identityOf(output);
    const QByteArray place = placeOf(output);
    QMutexLocker lock(&mutex);
    for (const InUse& file : inUse) {
        // A side file made since it was marked is caught by its place as well.
        if ((!place.isEmpty() && place == file.place) || sameThing(file, identity, place)) return file.path;
        if (identity && !file.identity && identityOf(file.path) == identity) return file.path;
    }
    return {};
}

bool sameFile(const QString& a, const QString& b) {
    const auto identity = identityOf(a);
    if (identity && identity == identityOf(b)) return true;
    const QByteArray place = placeOf(a);
    return !place.isEmpty() && place == placeOf(b);
}

} // namespace quelvar::core
