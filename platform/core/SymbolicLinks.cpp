/*
 * Walks a chain of links by hand, one lstat and readlink per hop, so the caller can inspect or
 * stop each step.
 */
#include "platform/core/SymbolicLinks.h"

#include <cerrno>
#include <climits>
#include <unistd.h>

namespace quelvar::core {

FollowedLinks followLinks(QByteArray path,
                          const std::function<bool(const QByteArray& link, const struct stat& linkStat,
                                                   const QByteArray& next)>& onHop) {
    for (int hops = 0;; ++hops) {
        struct stat link {};
        if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        // Checked only once the path proves to be another link: a chain of exactly 40 links
        // succeeds, a 41st gives ELOOP.
        if (hops == MaxLinkHops) return {path, ELOOP};
        QByteArray to(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.constData(), to.data(), size_t(to.size()));
        if (length <= 0) return {path, length < 0 ? errno : EIO};
        to.truncate(length);
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash < 0    ? QByteArrayLiteral(".")
                                  : slash == 0 ? QByteArrayLiteral("/")
                                               : path.left(slash);
        // From "/a/l", target "b" becomes "/a/b"; from a bare "l" it becomes "./b".
        QByteArray next = to.startsWith('/') ? to : folder + '/' + to;
        if (onHop && !onHop(path, link, next)) break;
        path = std::move(next);
    }
    return {path, 0};
}

} // namespace quelvar::core
