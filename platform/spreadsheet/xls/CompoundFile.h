#pragma once

#include "platform/spreadsheet/xls/ByteSink.h"

namespace quelvar::spreadsheet {

// The compound file that holds one stream named "Workbook", written in one pass: the header, the stream's
// sectors, then the directory, the allocation table and, for large streams, the extra DIFAT sectors.
namespace cfb {

constexpr std::uint32_t SectorSize = 512;
// Smaller streams would go to the mini stream; padding the workbook to this size keeps one layout.
constexpr std::uint32_t MinStreamSize = 4096;

struct Layout {
    std::uint64_t streamSize = 0;
    std::uint32_t streamSectors = 0;
    std::uint32_t directorySector = 0;
    std::uint32_t fatSectors = 0;
    std::uint32_t difatSectors = 0;
    std::uint32_t firstFatSector() const { return directorySector + 1; }
    std::uint32_t firstDifatSector() const { return firstFatSector() + fatSectors; }
    std::uint32_t totalSectors() const { return firstDifatSector() + difatSectors; }
};

// streamSize is the stream's length after padding to MinStreamSize.
Layout plan(std::uint64_t streamSize);
void writeHeader(ByteSink& out, const Layout& layout);
// Pads the stream to a whole sector, then writes the directory, the FAT and the DIFAT sectors.
void writeTail(ByteSink& out, const Layout& layout);

} // namespace cfb

} // namespace quelvar::spreadsheet
