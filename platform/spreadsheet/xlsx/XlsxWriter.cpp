/*
 * Saves a workbook as an .xlsx package in two stages. The first plans the sheet parts, collects
 * the rows already deflated for them and measures each part; the second writes the package's
 * entries one after another through a single zip writer and deflate pool. The vectors parts, ahead
 * and extents run in parallel, one element for each part. Failures travel as exceptions and become
 * a message and a false return at the end.
 */
#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/WriteError.h"
#include "platform/spreadsheet/xlsx/Package.h"
#include "platform/spreadsheet/xlsx/SharedStrings.h"
#include "platform/spreadsheet/xlsx/XlsxRowEncoder.h"
#include "platform/spreadsheet/xlsx/XlsxWorksheet.h"

namespace quelvar::spreadsheet {

namespace {

// Below this an entry's compressed size surely stays under 4 GiB: deflate adds a few bytes per block.
constexpr std::uint64_t Zip64Threshold = 0xFFFFFFFFull - 0xFFFFFFFFull / 64;

// Writes one zip entry from start to finish. maxBytes is an upper bound on its uncompressed size,
// needed beforehand because the local header, which goes out before the data, fixes whether the
// sizes take the ZIP64 form. A bound set too low makes endEntry throw once the entry reaches 4
// GiB.
template <class Write>
void part(ParallelDeflate& deflate, ZipWriter& zip, const std::string& name, std::uint64_t maxBytes,
          Write&& write) {
    PartStream out(deflate, zip, name, maxBytes >= Zip64Threshold);
    write(out);
    out.finish();
}

} // namespace

bool writeXlsxWorkbook(const WorkbookData& book, QIODevice& device, QString* error) {
    return writeXlsxWorkbook(book, device, error, XlsxOptions());
}

bool writeXlsxWorkbook(const WorkbookData& book, QIODevice& device, QString* error,
                       const XlsxOptions& options) {
    try {
        // Two is the least that works: a continuation sheet spends its first row on the header
        // copy and needs another to make progress.
        const std::uint32_t rows = std::clamp<std::uint32_t>(options.rowsPerSheet, 2, xlsx::MaxSheetRows);
        const std::vector<SheetPart> parts = planSheetParts(book, rows);
        const CellStyles styles(book);
        // The rows each part has deflated already, where its sheet deflated them as they went to disk.
        std::vector<std::optional<xlsx::RowsAhead>> ahead;
        for (std::size_t i = 0, ofSheet = 0; i < parts.size(); ++i) {
            // Counts the parts within each sheet: parts of sheets A, A, B get 0, 1, 0. This needs
            // the parts of a sheet to be adjacent.
            ofSheet = i > 0 && parts[i].sheet == parts[i - 1].sheet ? ofSheet + 1 : 0;
            // The cast gives null for a sheet without an encoder or with one of another kind; its
            // rows are then all written from the sheet itself.
            const auto* encoder = dynamic_cast<const xlsx::XlsxRowEncoder*>(parts[i].sheet->encoder.get());
            ahead.push_back(encoder ? encoder->ready(ofSheet, rows, styles.forSheet(*parts[i].sheet))
                                    : std::nullopt);
        }
        // Everything that can refuse the workbook does so before the first byte goes out.
        std::vector<xlsx::SheetExtent> extents;
        for (std::size_t i = 0; i < parts.size(); ++i)
            extents.push_back(xlsx::measure(parts[i], ahead[i] ? &*ahead[i] : nullptr));

        OutputStream out(device);
        ZipWriter zip(out, options.forceZip64);
        ParallelDeflate deflate(ParallelDeflate::defaultThreads());
        // A bound of 0 gives these small entries plain headers, unless forceZip64 is set.
        part(deflate, zip, "[Content_Types].xml", 0,
             [&](PartStream& s) { xlsx::contentTypes(s, parts.size()); });
        part(deflate, zip, "_rels/.rels", 0, [&](PartStream& s) { xlsx::rootRelationships(s); });
        part(deflate, zip, "xl/workbook.xml", 0, [&](PartStream& s) { xlsx::workbook(s, parts); });
        part(deflate, zip, "xl/_rels/workbook.xml.rels", 0,
             [&](PartStream& s) { xlsx::workbookRelationships(s, parts.size()); });
        part(deflate, zip, "xl/styles.xml", 0, [&](PartStream& s) { xlsx::styles(s, styles); });
        for (std::size_t i = 0; i < parts.size(); ++i)
            part(deflate, zip, xlsx::sheetPartName(i + 1), extents[i].maxBytes(), [&](PartStream& s) {
                // The same rows ahead as were measured, so that the extent fits what is written.
                xlsx::worksheet(s, parts[i], extents[i], styles, ahead[i] ? &*ahead[i] : nullptr);
            });
        part(deflate, zip, "xl/sharedStrings.xml", xlsx::sharedStringsMaxBytes(book.strings),
             [&](PartStream& s) { xlsx::sharedStrings(s, book.strings); });
        // Writes the central directory, without which readers cannot open the package, and flushes
        // the output.
        zip.finish();
        return true;
    } catch (const WriteError& e) {
        // The failure may come after output has begun, so the device can be left holding an
        // incomplete package.
        if (error) *error = e.message();
        return false;
    } catch (const std::bad_alloc&) {
        if (error) *error = QStringLiteral("Falta memória para gravar a pasta de trabalho");
        return false;
    }
}

} // namespace quelvar::spreadsheet
