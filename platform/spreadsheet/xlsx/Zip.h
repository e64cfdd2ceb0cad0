#pragma once

#include "platform/spreadsheet/xlsx/OutputStream.h"

#include <string>
#include <vector>

namespace quelvar::spreadsheet {

// The zip container, written front to back: each entry's local header, its deflated data and a data
// descriptor, then the central directory. ZIP64 records go in wherever a size or an offset needs them.
class ZipWriter {
public:
    // forceZip64 writes every ZIP64 record even where the plain ones suffice.
    ZipWriter(OutputStream& out, bool forceZip64);

    // mayExceed4G: the entry's size is not known yet and might pass 4 GiB, so its local header and data
    // descriptor take the ZIP64 form.
    void beginEntry(const std::string& name, bool mayExceed4G);
    void data(const void* bytes, std::size_t n) { out_.write(bytes, n); }
    void endEntry(std::uint32_t crc, std::uint64_t compressed, std::uint64_t uncompressed);
    void finish();

private:
    struct Entry {
        std::string name;
        std::uint64_t offset = 0;
        std::uint64_t compressed = 0, uncompressed = 0;
        std::uint32_t crc = 0;
        bool zip64 = false; // its local header carries the ZIP64 field
    };
    void centralHeader(const Entry& e);

    OutputStream& out_;
    bool forceZip64_;
    std::vector<Entry> entries_;
};

} // namespace quelvar::spreadsheet
