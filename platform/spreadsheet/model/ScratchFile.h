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

} // namespace quelvar::spreadsheet
