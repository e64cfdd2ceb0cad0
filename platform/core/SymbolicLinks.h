#pragma once

#include <QByteArray>

#include <functional>
#include <sys/stat.h>

namespace quelvar::core {

// Where a chain of symbolic links ends.
struct FollowedLinks {
    QByteArray path; // the last name reached
    int error = 0;   // ELOOP past MaxLinkHops, or the errno of a link that could not be read
};

inline constexpr int MaxLinkHops = 40;

// Follows the links from path one hop at a time. Before each hop, onHop sees the link, its lstat and the name
// it leads to (relative targets joined to the link's folder), and may stop the walk by returning false; the
// path is then the link itself. A name that is no link (or cannot be looked at) ends the walk.
FollowedLinks followLinks(QByteArray path,
                          const std::function<bool(const QByteArray& link, const struct stat& linkStat,
                                                   const QByteArray& next)>& onHop = {});

} // namespace quelvar::core
