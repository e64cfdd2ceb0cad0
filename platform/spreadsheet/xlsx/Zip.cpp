#include "platform/spreadsheet/xlsx/Zip.h"

#include "platform/spreadsheet/model/WriteError.h"

namespace quelvar::spreadsheet {

namespace {

constexpr std::uint32_t LocalHeaderSig = 0x04034b50;
constexpr std::uint32_t DataDescriptorSig = 0x08074b50;
constexpr std::uint32_t CentralHeaderSig = 0x02014b50;
constexpr std::uint32_t Zip64EndSig = 0x06064b50;
constexpr std::uint32_t Zip64LocatorSig = 0x07064b50;
constexpr std::uint32_t EndSig = 0x06054b50;
constexpr std::uint16_t Zip64Field = 0x0001;
constexpr std::uint16_t VersionDeflate = 20;
constexpr std::uint16_t VersionZip64 = 45;
constexpr std::uint16_t FlagDataDescriptor = 0x0008;
constexpr std::uint16_t MethodDeflate = 8;
// Every entry dated 1980-01-01 00:00, the format's first day, so the same rows give the same bytes.
constexpr std::uint16_t FixedTime = 0;
constexpr std::uint16_t FixedDate = (1 << 5) | 1;
constexpr std::uint32_t Max32 = 0xFFFFFFFF;
constexpr std::uint16_t Max16 = 0xFFFF;

} // namespace

ZipWriter::ZipWriter(OutputStream& out, bool forceZip64) : out_(out), forceZip64_(forceZip64) {}

void ZipWriter::beginEntry(const std::string& name, bool mayExceed4G) {
    Entry e;
    e.name = name;
    e.offset = out_.position();
    e.zip64 = mayExceed4G || forceZip64_;
    out_.u32(LocalHeaderSig);
    out_.u16(e.zip64 ? VersionZip64 : VersionDeflate);
    out_.u16(FlagDataDescriptor);
    out_.u16(MethodDeflate);
    out_.u16(FixedTime);
    out_.u16(FixedDate);
    // Sizes and CRC follow the data, in its descriptor; a ZIP64 header says so with its 0xFFFFFFFF sizes.
    out_.u32(0);
    out_.u32(e.zip64 ? Max32 : 0);
    out_.u32(e.zip64 ? Max32 : 0);
    out_.u16(std::uint16_t(name.size()));
    out_.u16(e.zip64 ? 20 : 0);
    out_.write(name.data(), name.size());
    if (e.zip64) {
        out_.u16(Zip64Field);
        out_.u16(16);
        out_.u64(0);
        out_.u64(0);
    }
    entries_.push_back(std::move(e));
}

void ZipWriter::endEntry(std::uint32_t crc, std::uint64_t compressed, std::uint64_t uncompressed) {
    Entry& e = entries_.back();
    // A plain descriptor cannot hold the sizes: the part outgrew the bound its header was chosen by.
    if (!e.zip64 && (compressed >= Max32 || uncompressed >= Max32))
        throw WriteError(
            QStringLiteral("A parte %1 passou inesperadamente de 4 GiB").arg(QString::fromStdString(e.name)));
    e.crc = crc;
    e.compressed = compressed;
    e.uncompressed = uncompressed;
    out_.u32(DataDescriptorSig);
    out_.u32(crc);
    if (e.zip64) {
        out_.u64(compressed);
        out_.u64(uncompressed);
    } else {
        out_.u32(std::uint32_t(compressed));
        out_.u32(std::uint32_t(uncompressed));
    }
}

void ZipWriter::centralHeader(const Entry& e) {
    // The ZIP64 field holds, in this order, only the values whose plain fields read 0xFFFFFFFF. An entry
    // whose local header took the ZIP64 form keeps its sizes there too, so both headers agree.
    const bool bigSizes = e.zip64 || e.compressed >= Max32 || e.uncompressed >= Max32;
    const bool bigOffset = forceZip64_ || e.offset >= Max32;
    const std::uint16_t extra = (bigSizes ? 16 : 0) + (bigOffset ? 8 : 0);
    const bool zip64 = extra != 0;
    out_.u32(CentralHeaderSig);
    out_.u16(VersionZip64);
    out_.u16(zip64 ? VersionZip64 : VersionDeflate);
    out_.u16(FlagDataDescriptor);
    out_.u16(MethodDeflate);
    out_.u16(FixedTime);
    out_.u16(FixedDate);
    out_.u32(e.crc);
    out_.u32(bigSizes ? Max32 : std::uint32_t(e.compressed));
    out_.u32(bigSizes ? Max32 : std::uint32_t(e.uncompressed));
    out_.u16(std::uint16_t(e.name.size()));
    out_.u16(zip64 ? std::uint16_t(4 + extra) : 0);
    out_.u16(0); // comment
    out_.u16(0); // disk
    out_.u16(0); // internal attributes
    out_.u32(0); // external attributes
    out_.u32(bigOffset ? Max32 : std::uint32_t(e.offset));
    out_.write(e.name.data(), e.name.size());
    if (!zip64) return;
    out_.u16(Zip64Field);
    out_.u16(extra);
    if (bigSizes) {
        out_.u64(e.uncompressed);
        out_.u64(e.compressed);
    }
    if (bigOffset) out_.u64(e.offset);
}

void ZipWriter::finish() {
    const std::uint64_t start = out_.position();
    for (const Entry& e : entries_)
        centralHeader(e);
    const std::uint64_t size = out_.position() - start;
    const std::uint64_t count = entries_.size();
    const bool zip64 = forceZip64_ || start >= Max32 || size >= Max32 || count >= Max16;
    if (zip64) {
        const std::uint64_t endAt = out_.position();
        out_.u32(Zip64EndSig);
        out_.u64(44); // the record's size after this field
        out_.u16(VersionZip64);
        out_.u16(VersionZip64);
        out_.u32(0); // this disk
        out_.u32(0); // the central directory's disk
        out_.u64(count);
        out_.u64(count);
        out_.u64(size);
        out_.u64(start);
        out_.u32(Zip64LocatorSig);
        out_.u32(0);
        out_.u64(endAt);
        out_.u32(1); // disks
    }
    out_.u32(EndSig);
    out_.u16(0);
    out_.u16(0);
    out_.u16(zip64 ? Max16 : std::uint16_t(count));
    out_.u16(zip64 ? Max16 : std::uint16_t(count));
    out_.u32(zip64 ? Max32 : std::uint32_t(size));
    out_.u32(zip64 ? Max32 : std::uint32_t(start));
    out_.u16(0); // comment
    out_.flush();
}

} // namespace quelvar::spreadsheet
