/*
 * Writes a workbook as an .xls compound file in one forward pass over the device. The globals go
 * out first with gaps for numbers not yet known, then the sheets in order, and patches fill the
 * gaps as those numbers are found. Padding and the container's tail follow, and at the end a seek
 * back to the start puts the real header over the blank one, so the device must be seekable. A
 * WriteError from any step ends as a false return with its message.
 */
#include "platform/spreadsheet/xls/XlsWriter.h"

#include "platform/spreadsheet/xls/Biff.h"
#include "platform/spreadsheet/xls/CompoundFile.h"
#include "platform/spreadsheet/xls/Globals.h"
#include "platform/spreadsheet/xls/XlsWorksheet.h"

namespace quelvar::spreadsheet {

namespace {

std::vector<biff::SheetPart> planParts(const WorkbookData& book) {
    std::vector<biff::SheetPart> parts;
    for (const SheetPart& p : planSheetParts(book, biff::MaxSheetRows)) {
        biff::SheetPart part;
        // Assigns the base part only; dims and stringRefs stay zero until biff::worksheet() fills
        // them.
        static_cast<SheetPart&>(part) = p;
        parts.push_back(part);
    }
    return parts;
}

} // namespace

bool writeXlsWorkbook(const WorkbookData& book, QIODevice& device, QString* error) {
    try {
        std::vector<biff::SheetPart> parts = planParts(book);
        // workbookGlobals() takes the base type. The order must stay that of parts, since
        // sheetOffsets[i] is patched with the place of parts[i].
        std::vector<SheetPart> plain(parts.begin(), parts.end());
        const CellStyles styles(book);

        // One pass: the stream goes after a blank header, and what is known only at the end (the sheets'
        // offsets, the string references, the stream's size in the header) is patched in.
        const QByteArray blankHeader(cfb::SectorSize, '\0');
        if (device.write(blankHeader) != blankHeader.size())
            throw WriteError(
                QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device.errorString()));
        ByteSink out(&device, ByteSink::Writes::Aside); // positions are stream offsets
        const biff::GlobalsPlaces places = biff::workbookGlobals(out, plain, styles, book.strings, 0);
        std::uint32_t stringRefs = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::uint64_t offset = out.position();
            if (offset > 0xFFFFFFFFull) break; // reported below
            out.patch32(places.sheetOffsets[i], std::uint32_t(offset));
            biff::worksheet(out, parts[i], styles);
            stringRefs += parts[i].stringRefs;
        }
        const std::uint64_t streamSize = out.position();
        if (streamSize > 0xFFFFFFFFull)
            throw WriteError(
                QStringLiteral("A pasta de trabalho é grande demais para o formato .xls; salve como .xlsx"));
        out.patch32(places.stringRefs, stringRefs);
        // A stream shorter than MinStreamSize is planned at that size, and the zeros make up the
        // difference.
        const cfb::Layout layout = cfb::plan(std::max<std::uint64_t>(streamSize, cfb::MinStreamSize));
        out.zeros(std::size_t(layout.streamSize - streamSize));
        cfb::writeTail(out, layout);
        // Has to come before the seek, or bytes still buffered would land at the wrong place.
        out.flush();

        if (!device.seek(0))
            throw WriteError(
                QStringLiteral("Não foi possível gravar o arquivo: %1").arg(device.errorString()));
        ByteSink head(&device);
        cfb::writeHeader(head, layout);
        head.flush();
        return true;
    } catch (const WriteError& e) {
        if (error) *error = e.message();
        return false;
    }
}

} // namespace quelvar::spreadsheet
