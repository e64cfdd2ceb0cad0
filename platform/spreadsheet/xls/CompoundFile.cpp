#include "platform/spreadsheet/xls/CompoundFile.h"

namespace quelvar::spreadsheet::cfb {

namespace {

constexpr std::uint32_t FreeSect = 0xFFFFFFFF;
constexpr std::uint32_t EndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t FatSect = 0xFFFFFFFD;
constexpr std::uint32_t DifSect = 0xFFFFFFFC;
constexpr std::uint32_t NoStream = 0xFFFFFFFF;
constexpr std::uint32_t EntriesPerSector = SectorSize / 4;
constexpr std::uint32_t HeaderDifatEntries = 109;

std::uint32_t ceilDiv(std::uint64_t a, std::uint64_t b) {
    return std::uint32_t((a + b - 1) / b);
}

void directoryEntry(ByteSink& out, const char16_t* name, std::uint8_t type, std::uint32_t child,
                    std::uint32_t start, std::uint64_t size) {
    std::size_t n = 0;
    while (name[n])
        out.u16(name[n++]);
    out.zeros(64 - 2 * n);
    out.u16(n ? std::uint16_t(2 * (n + 1)) : 0); // name length in bytes, with the terminating zero
    out.u8(type);
    out.u8(type ? 1 : 0); // black in the red-black tree
    out.u32(NoStream);    // left sibling
    out.u32(NoStream);    // right sibling
    out.u32(child);
    out.zeros(16); // class id
    out.u32(0);    // state bits
    out.zeros(16); // creation and modification times
    out.u32(start);
    out.u32(std::uint32_t(size));
    out.u32(0); // high half of the size, zero in version 3 files
}

} // namespace

Layout plan(std::uint64_t streamSize) {
    Layout l;
    l.streamSize = streamSize;
    l.streamSectors = ceilDiv(streamSize, SectorSize);
    l.directorySector = l.streamSectors;
    // The FAT must also cover its own sectors and the DIFAT's, so grow both until they fit.
    for (;;) {
        const std::uint64_t sectors = std::uint64_t(l.streamSectors) + 1 + l.fatSectors + l.difatSectors;
        const std::uint32_t fat = ceilDiv(sectors, EntriesPerSector);
        const std::uint32_t difat =
            fat > HeaderDifatEntries ? ceilDiv(fat - HeaderDifatEntries, EntriesPerSector - 1) : 0;
        if (fat == l.fatSectors && difat == l.difatSectors) return l;
        l.fatSectors = fat;
        l.difatSectors = difat;
    }
}

void writeHeader(ByteSink& out, const Layout& l) {
    static const unsigned char Signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.bytes(Signature, 8);
    out.zeros(16);   // class id
    out.u16(0x003E); // minor version
    out.u16(0x0003); // major version 3: 512-byte sectors
    out.u16(0xFFFE); // little-endian
    out.u16(9);      // sector size 2^9
    out.u16(6);      // mini sector size 2^6
    out.zeros(6);
    out.u32(0); // directory sectors: not counted in version 3
    out.u32(l.fatSectors);
    out.u32(l.directorySector);
    out.u32(0);          // transaction signature
    out.u32(4096);       // mini stream cutoff
    out.u32(EndOfChain); // no mini FAT
    out.u32(0);
    out.u32(l.difatSectors ? l.firstDifatSector() : EndOfChain);
    out.u32(l.difatSectors);
    for (std::uint32_t i = 0; i < HeaderDifatEntries; ++i)
        out.u32(i < l.fatSectors ? l.firstFatSector() + i : FreeSect);
}

void writeTail(ByteSink& out, const Layout& l) {
    out.zeros(std::size_t(std::uint64_t(l.streamSectors) * SectorSize - l.streamSize));

    directoryEntry(out, u"Root Entry", 5, 1, EndOfChain, 0);
    directoryEntry(out, u"Workbook", 2, NoStream, 0, l.streamSize);
    directoryEntry(out, u"", 0, NoStream, 0, 0);
    directoryEntry(out, u"", 0, NoStream, 0, 0);

    std::uint32_t written = 0;
    auto entry = [&](std::uint32_t v) {
        out.u32(v);
        ++written;
    };
    for (std::uint32_t i = 0; i + 1 < l.streamSectors; ++i)
        entry(i + 1);
    if (l.streamSectors) entry(EndOfChain);
    entry(EndOfChain); // the directory's one sector
    for (std::uint32_t i = 0; i < l.fatSectors; ++i)
        entry(FatSect);
    for (std::uint32_t i = 0; i < l.difatSectors; ++i)
        entry(DifSect);
    while (written < l.fatSectors * EntriesPerSector)
        entry(FreeSect);

    // DIFAT sectors list the FAT sectors that the header has no room for, each ending with the next one.
    for (std::uint32_t d = 0; d < l.difatSectors; ++d) {
        for (std::uint32_t k = 0; k < EntriesPerSector - 1; ++k) {
            const std::uint64_t fat = HeaderDifatEntries + std::uint64_t(d) * (EntriesPerSector - 1) + k;
            out.u32(fat < l.fatSectors ? l.firstFatSector() + std::uint32_t(fat) : FreeSect);
        }
        out.u32(d + 1 < l.difatSectors ? l.firstDifatSector() + d + 1 : EndOfChain);
    }
}

} // namespace quelvar::spreadsheet::cfb
