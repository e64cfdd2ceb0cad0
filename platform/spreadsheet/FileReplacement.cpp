#include "platform/spreadsheet/FileReplacement.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Flushes a file's data to the disk, by name: the file may have been written by another library.
bool syncFile(const QString& path, QString* error) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) {
        *error = systemError();
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

FileReplacement::FileReplacement(const QString& target) : target_(target) {
    const QFileInfo info(target);
    temp_.setFileTemplate(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                          QStringLiteral(".XXXXXX"));
}

bool FileReplacement::open(QString* error) {
    if (temp_.open()) return true;
    *error = temp_.errorString();
    return false;
}

bool FileReplacement::commit(QString* error) {
    if (temp_.isOpen() && !temp_.flush()) {
        *error = temp_.errorString();
        return false;
    }
    temp_.close();
    const bool replacing = QFileInfo::exists(target_);
    if (replacing && !syncFile(temp_.fileName(), error)) return false;
    // The temporary file is private to its owner; the saved one is readable as a new file would be, or
    // keeps the permissions of the file it replaces.
    QFile::setPermissions(temp_.fileName(), replacing ? QFile::permissions(target_)
                                                      : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (std::rename(QFile::encodeName(temp_.fileName()).constData(), QFile::encodeName(target_).constData()) !=
        0) {
        *error = systemError();
        return false;
    }
    temp_.setAutoRemove(false);
    return true;
}
