/*
 * Keeps a byte stream in a temporary file behind a write buffer and reads it back forward in
 * pieces. Appended bytes gather in the buffer and reach the file only when a full buffer has to
 * make room, so written_ marks the border between what the file holds and what memory still holds.
 * Reads take each side of that border from its place. The reader fixes its end when it is built,
 * so bytes appended later stay out of its reach.
 */
#include "platform/spreadsheet/model/ScratchFile.h"

#include "platform/core/FileName.h"
#include "platform/spreadsheet/model/WriteError.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quelvar::spreadsheet {

namespace {
// what: the verb, as the user reads it ("criar", "gravar", "ler").
[[noreturn]] void fail(const char* what) {
    // Reads errno, so it must follow the failed call before anything else changes it.
    throw WriteError(QStringLiteral("Não foi possível %1 o arquivo temporário: %2")
                         .arg(QString::fromUtf8(what), QString::fromLocal8Bit(std::strerror(errno))));
}
} // namespace

ScratchFile::~ScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

void ScratchFile::open() {
    const QByteArray folder = core::encodeFileName(QDir::tempPath());
#ifdef O_TMPFILE
    fd_ = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) {
        // A file system without nameless files: the name goes as soon as the file is open.
        QByteArray path = folder + "/quelvar-XXXXXX";
        fd_ = ::mkostemp(path.data(), O_CLOEXEC);
        // mkostemp has put the real name into path; the open descriptor keeps the data alive
        // without it.
        if (fd_ >= 0) ::unlink(path.constData());
    }
    if (fd_ < 0) fail("criar");
    buffer_ = std::make_unique_for_overwrite<unsigned char[]>(Capacity);
}

void ScratchFile::append(const void* data, std::size_t n) {
    if (fd_ < 0) open();
    const auto* p = static_cast<const unsigned char*>(data);
    while (n > 0) {
        // Flushed only when more bytes wait: 300 KiB into an empty file writes 256 KiB and leaves
        // 44 KiB buffered.
        if (used_ == Capacity) flush();
        const std::size_t part = std::min(n, Capacity - used_);
        std::memcpy(buffer_.get() + used_, p, part);
        used_ += part;
        p += part;
        n -= part;
    }
}

void ScratchFile::flush() {
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t n = ::pwrite(fd_, buffer_.get() + done, used_ - done, off_t(written_ + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            fail("gravar");
        }
        done += std::size_t(n);
    }
    // Moved on only after the whole buffer is out, so a failed flush leaves size() unchanged.
    written_ += used_;
    used_ = 0;
}

void ScratchFile::read(std::uint64_t offset, void* out, std::size_t n) {
    auto* p = static_cast<unsigned char*>(out);
    // What still sits in the buffer is copied from there.
    while (n > 0 && offset < written_) {
        const std::size_t part = std::size_t(std::min<std::uint64_t>(n, written_ - offset));
        const ssize_t got = ::pread(fd_, p, part, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got == 0) errno = EIO;
            fail("ler");
        }
        p += got;
        offset += std::uint64_t(got);
        n -= std::size_t(got);
    }
    if (n > 0) std::memcpy(p, buffer_.get() + (offset - written_), n);
}

void ScratchFile::clear() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.reset();
    used_ = 0;
    written_ = 0;
}

ScratchReader::ScratchReader(ScratchFile& file, std::uint64_t offset, const char* damaged)
    : file_(file), offset_(offset), end_(file.size()), damaged_(damaged),
      buffer_(std::make_unique_for_overwrite<unsigned char[]>(Piece)) {}

// Moves the unread tail to the front, then fills the rest of the piece, so pointers taken from
// data() before the call no longer hold. With 100 bytes left and 200 needed, up to 1,048,476 more
// are read.
void ScratchReader::need(std::size_t bytes) {
    if (have_ - at_ >= bytes) return;
    std::memmove(buffer_.get(), buffer_.get() + at_, have_ - at_);
    have_ -= at_;
    at_ = 0;
    const std::size_t more = std::size_t(std::min<std::uint64_t>(Piece - have_, end_ - offset_));
    file_.read(offset_, buffer_.get() + have_, more);
    offset_ += more;
    have_ += more;
    if (have_ < bytes) throw WriteError(QString::fromUtf8(damaged_));
}

} // namespace quelvar::spreadsheet
