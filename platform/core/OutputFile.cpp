#include "platform/core/OutputFile.h"

#include "platform/core/FileName.h"
#include "platform/core/FilesInUse.h"
#include "platform/core/SaveNotices.h"
#include "platform/core/SymbolicLinks.h"
#include "platform/core/TemporaryFiles.h"
#include "platform/core/WriteAll.h"

#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quelvar::core {

namespace {

// Leaves room for ".", ".", the random part and the system's 255-byte limit on one name.
constexpr qsizetype MaxTemporaryBase = 200;

QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray baseOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray randomSuffix() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray suffix(6, '\0');
    for (char& c : suffix)
        c = letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return suffix;
}

// A name is registered for removal in the same breath as it is created, so no signal falls in between.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        sigfillset(&held);
        // Faults cannot wait; everything that merely ends the program can.
        for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS})
            sigdelset(&held, fault);
        pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

// The rule Linux's protected_symlinks applies, whatever the machine's setting: in a sticky folder that
// everyone may write (/tmp), a link is followed only when it belongs to us or to the folder's owner, so
// nobody can plant one that makes us replace a file of our own elsewhere.
bool plantedLink(const QByteArray& link, const struct stat& linkStat) {
    struct stat folder {};
    if (::stat(folderOf(link).constData(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    return shared && linkStat.st_uid != folder.st_uid && linkStat.st_uid != ::geteuid();
}

QString plantedLinkError(const QByteArray& link) {
    return QStringLiteral(
               "o link %1 está numa pasta compartilhada e pertence a outro usuário: ele não é seguido")
        .arg(QDir::toNativeSeparators(decodeFileName(link)));
}

} // namespace

bool DescriptorDevice::openOn(int fd, OpenMode mode) {
    fd_ = fd;
    struct stat st {};
    sequential_ = ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode);
    return QIODevice::open(mode | QIODevice::Unbuffered);
}

bool DescriptorDevice::seek(qint64 position) {
    if (sequential_ || ::lseek(fd_, off_t(position), SEEK_SET) < 0) {
        setErrorString(systemError(sequential_ ? ESPIPE : errno));
        return false;
    }
    return QIODevice::seek(position);
}

qint64 DescriptorDevice::size() const {
    struct stat st {};
    return !sequential_ && ::fstat(fd_, &st) == 0 ? qint64(st.st_size) : QIODevice::size();
}

qint64 DescriptorDevice::readData(char* data, qint64 maxSize) {
    for (;;) {
        const ssize_t n = ::read(fd_, data, size_t(maxSize));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) setErrorString(systemError(errno));
        return n;
    }
}

qint64 DescriptorDevice::writeData(const char* data, qint64 size) {
    int code = 0;
    if (writeAll(fd_, data, size, &code)) return size;
    setErrorString(systemError(code));
    return -1;
}

OutputFile::OutputFile(QString target) : target_(std::move(target)) {}

OutputFile::~OutputFile() {
    if (!committed_) discardTemporary();
    if (ownsThroughFd_) ::close(throughFd_);
    if (folderFd_ >= 0) ::close(folderFd_);
}

QString OutputFile::problemWith(const QString& target) {
    OutputFile probe(target);
    QString error;
    if (!probe.plan(&error)) return error;
    if (probe.kind_ == Kind::Through && target != QLatin1String("-") &&
        ::access(encodeFileName(target).constData(), W_OK) != 0)
        return systemError(errno);
    // Only making a file tells a read-only file system or a folder we may not write from a usable one.
    if (probe.kind_ == Kind::Replace) {
        if (!probe.createTemporary(folderOf(probe.final_), 0600, false, &error)) return error;
        probe.discardTemporary();
    }
    return {};
}

bool OutputFile::plan(QString* error) {
    if (target_ == QLatin1String("-")) {
        kind_ = Kind::Through;
        return true;
    }
    const QByteArray name = encodeFileName(target_);
    {
        struct stat link {};
        if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode) && plantedLink(name, link)) {
            *error = plantedLinkError(name);
            return false;
        }
    }
    const QString inUse = fileInUseAt(target_);
    if (!inUse.isEmpty()) {
        *error = QStringLiteral("é %1, em uso pela conexão aberta").arg(QDir::toNativeSeparators(inUse));
        return false;
    }
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = QStringLiteral("é uma pasta");
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            kind_ = Kind::Through;
            return true;
        }
    } else if (errno != ENOENT) {
        *error = systemError(errno);
        return false;
    }

    // Follow the links ourselves: the rename must replace the file they lead to, not the last link.
    bool planted = false, intoProc = false;
    const FollowedLinks followed =
        followLinks(name, [&](const QByteArray& link, const struct stat& linkStat, const QByteArray& next) {
            planted = plantedLink(link, linkStat);
            // A link into /proc (/dev/stdout, /dev/fd/N) stands for a descriptor the caller handed over: the
            // file behind it is written in place, as a redirection expects.
            intoProc = !planted && next.startsWith("/proc/");
            return !planted && !intoProc;
        });
    if (followed.error) {
        *error = systemError(followed.error);
        return false;
    }
    if (planted) {
        *error = plantedLinkError(followed.path);
        return false;
    }
    if (intoProc) {
        kind_ = Kind::Through;
        truncateThrough_ = true;
        return true;
    }
    final_ = followed.path;
    // The link may lead to a file of the connection that does not exist yet (a journal).
    const QString finalInUse = fileInUseAt(decodeFileName(final_));
    if (!finalInUse.isEmpty()) {
        *error = QStringLiteral("é %1, em uso pela conexão aberta")
                     .arg(QDir::toNativeSeparators(finalInUse));
        return false;
    }
    const QByteArray folder = folderOf(final_);
    struct stat folderStat {};
    if (::stat(folder.constData(), &folderStat) != 0 || !S_ISDIR(folderStat.st_mode)) {
        *error =
            QStringLiteral("a pasta %1 não existe").arg(QDir::toNativeSeparators(decodeFileName(folder)));
        return false;
    }
    if (::access(final_.constData(), F_OK) == 0 && ::access(final_.constData(), W_OK) != 0) {
        *error = errno == EACCES ? QStringLiteral("o arquivo é somente leitura") : systemError(errno);
        return false;
    }
    return true;
}

bool OutputFile::createTemporary(const QByteArray& folder, int mode, bool keepName, QString* error) {
    // Made and renamed inside the open folder, so a path near the system's length limit still works.
    if (folderFd_ >= 0) ::close(std::exchange(folderFd_, -1));
    folderFd_ = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0) {
        *error = systemError(errno);
        return false;
    }
    const QByteArray base =
        kind_ == Kind::Replace ? baseOf(final_).left(MaxTemporaryBase) : QByteArrayLiteral("quelvar-save");
    SignalsHeld held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = "." + base + '.' + randomSuffix();
        const int fd = ::openat(folderFd_, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            *error = systemError(errno);
            return false;
        }
        tempFd_ = fd;
        if (keepName) {
            tempName_ = name;
            tempHandle_ = registerTemporaryFile(folderFd_, name);
        } else {
            ::unlinkat(folderFd_, name.constData(), 0);
        }
        return true;
    }
    *error = systemError(EEXIST);
    return false;
}

bool OutputFile::open(Access access, QString* error) {
    access_ = access;
    if (!plan(error)) return false;
    int deviceFd = -1;
    if (kind_ == Kind::Replace) {
        // The old file's data must not be readable by others while its replacement is written.
        const bool replacing = ::access(final_.constData(), F_OK) == 0;
        if (!createTemporary(folderOf(final_), replacing ? 0600 : 0666, true, error)) return false;
        deviceFd = tempFd_;
    } else {
        if (target_ == QLatin1String("-")) {
            throughFd_ = STDOUT_FILENO;
        } else {
            const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | (truncateThrough_ ? O_TRUNC : 0);
            throughFd_ = ::open(encodeFileName(target_).constData(), flags);
            if (throughFd_ < 0) {
                *error = systemError(errno);
                return false;
            }
            ownsThroughFd_ = true;
        }
        if (access == Access::Sequential) {
            deviceFd = throughFd_;
        } else {
            const QByteArray folder = encodeFileName(QDir::tempPath());
            if (!createTemporary(folder, 0600, false, error)) return false;
            deviceFd = tempFd_;
        }
    }
    return device_.openOn(deviceFd, QIODevice::ReadWrite);
}

bool OutputFile::copyThrough(QString* error) {
    if (::lseek(tempFd_, 0, SEEK_SET) != 0) {
        *error = systemError(errno);
        return false;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(tempFd_, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = systemError(errno);
            return false;
        }
        if (n == 0) return true;
        int code = 0;
        if (!writeAll(throughFd_, buffer.constData(), n, &code)) {
            *error = systemError(code);
            return false;
        }
    }
}

bool OutputFile::commit(QString* error) {
    device_.close();
    if (kind_ == Kind::Through) {
        if (access_ != Access::Sequential && !copyThrough(error)) return false;
        if (ownsThroughFd_) {
            ownsThroughFd_ = false;
            if (::close(throughFd_) != 0 && errno != EINTR) {
                *error = systemError(errno);
                return false;
            }
        }
        discardTemporary();
        committed_ = true;
        return true;
    }

    struct stat old {};
    const bool replacing = ::stat(final_.constData(), &old) == 0 && S_ISREG(old.st_mode);
    if (replacing) {
        // The replacement keeps the old file's owner and group (root saving over a user's file must not take
        // it over); whoever may not give a file away keeps what the system allows. Mode last: a change of
        // owner clears set-id bits.
        struct stat made {};
        if (::fstat(tempFd_, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
            ::fchown(tempFd_, old.st_uid, old.st_gid) != 0 && ::geteuid() == 0) {
            *error = systemError(errno);
            return false;
        }
        // Its new data is on disk before the rename, so a crash cannot trade the old file for an empty one.
        if (::fdatasync(tempFd_) != 0 || ::fchmod(tempFd_, old.st_mode & 07777) != 0) {
            *error = systemError(errno);
            return false;
        }
    }
    const int fd = std::exchange(tempFd_, -1);
    if (::close(fd) != 0 && errno != EINTR) {
        *error = systemError(errno);
        return false;
    }
    const QByteArray finalName = baseOf(final_);
    if (::renameat(folderFd_, tempName_.constData(), folderFd_, finalName.constData()) != 0) {
        *error = systemError(errno);
        return false;
    }
    forgetTemporaryFile(std::exchange(tempHandle_, -1));
    tempName_.clear();
    committed_ = true;
    if (replacing && old.st_nlink > 1)
        postSaveNotice(QStringLiteral("%1 tinha outros nomes (links físicos); eles continuam com o conteúdo "
                                      "anterior, só este nome recebeu a planilha nova")
                           .arg(QDir::toNativeSeparators(decodeFileName(final_))));
    return true;
}

void OutputFile::discardTemporary() {
    device_.close();
    if (tempFd_ >= 0) ::close(std::exchange(tempFd_, -1));
    if (!tempName_.isEmpty()) ::unlinkat(folderFd_, tempName_.constData(), 0);
    forgetTemporaryFile(std::exchange(tempHandle_, -1));
    tempName_.clear();
}

} // namespace quelvar::core
