#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quelvar::spreadsheet {

// A nameless file in the temporary folder that holds what a workbook has let go of memory for: nothing is
// left behind however the program ends. Appends are buffered; reads see everything appended. Every
// failure throws WriteError with the system's reason.
class ScratchFile {
public:
    ScratchFile() = default;
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // The bytes appended so far, buffered ones included.
    std::uint64_t size() const { return written_ + used_; }
    void append(const void* data, std::size_t n);
    // Reads n bytes at offset into out; they must lie within size().
    void read(std::uint64_t offset, void* out, std::size_t n);
    // Drops every byte and gives the disk space back.
    void clear();

private:
    void open();
    void flush();

    static constexpr std::size_t Capacity = 256 * 1024;
    int fd_ = -1;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t written_ = 0;
};

// Reads a scratch file forward from an offset, a large piece at a time, for records that are each copied
// out of memory at once; a record never exceeds what one piece holds.
class ScratchReader {
public:
    // damaged: what the WriteError says when the file ends inside a record.
    ScratchReader(ScratchFile& file, std::uint64_t offset, const char* damaged);
    // Makes at least the next bytes readable at data().
    void need(std::size_t bytes);
    const unsigned char* data() const { return buffer_.get() + at_; }
    void skip(std::size_t bytes) { at_ += bytes; }
    bool atEnd() const { return offset_ >= end_ && at_ >= have_; }

    static constexpr std::size_t Piece = 1 << 20;

private:
    ScratchFile& file_;
    std::uint64_t offset_;
    const std::uint64_t end_;
    const char* damaged_;
    std::unique_ptr<unsigned char[]> buffer_;
    std::size_t have_ = 0, at_ = 0;
};

} // namespace quelvar::spreadsheet
