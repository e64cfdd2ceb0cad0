#include "platform/spreadsheet/xlsx/XlsxWriter.h"

#include "platform/spreadsheet/model/WriteError.h"
#include "platform/spreadsheet/xlsx/Package.h"
#include "platform/spreadsheet/xlsx/SharedStrings.h"
#include "platform/spreadsheet/xlsx/XlsxWorksheet.h"
#include "platform/spreadsheet/model/CellStyles.h"

#include <thread>

namespace quelvar::spreadsheet {

namespace {

// Below this an entry's compressed size surely stays under 4 GiB: deflate adds a few bytes per block.
constexpr std::uint64_t Zip64Threshold = 0xFFFFFFFFull - 0xFFFFFFFFull / 64;

int workerThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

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
        const std::uint32_t rows = std::clamp<std::uint32_t>(options.rowsPerSheet, 2, xlsx::MaxSheetRows);
        const std::vector<SheetPart> parts = planSheetParts(book, rows);
        // Everything that can refuse the workbook does so before the first byte goes out.
        std::vector<xlsx::SheetExtent> extents;
        for (const SheetPart& p : parts) {
            extents.push_back(xlsx::measure(p));
        }

        const CellStyles styles(book);
        OutputStream out(device);
        ZipWriter zip(out, options.forceZip64);
        ParallelDeflate deflate(workerThreads());
        part(deflate, zip, "[Content_Types].xml", 0,
             [&](PartStream& s) { xlsx::contentTypes(s, parts.size()); });
        part(deflate, zip, "_rels/.rels", 0, [&](PartStream& s) { xlsx::rootRelationships(s); });
        part(deflate, zip, "xl/workbook.xml", 0, [&](PartStream& s) { xlsx::workbook(s, parts); });
        part(deflate, zip, "xl/_rels/workbook.xml.rels", 0,
             [&](PartStream& s) { xlsx::workbookRelationships(s, parts.size()); });
        part(deflate, zip, "xl/styles.xml", 0, [&](PartStream& s) { xlsx::styles(s, styles); });
        for (std::size_t i = 0; i < parts.size(); ++i)
            part(deflate, zip, xlsx::sheetPartName(i + 1), extents[i].maxBytes(),
                 [&](PartStream& s) { xlsx::worksheet(s, parts[i], extents[i], styles); });
        part(deflate, zip, "xl/sharedStrings.xml", xlsx::sharedStringsMaxBytes(book.strings),
             [&](PartStream& s) { xlsx::sharedStrings(s, book.strings); });
        zip.finish();
        return true;
    } catch (const WriteError& e) {
        if (error) *error = e.message();
        return false;
    } catch (const std::bad_alloc&) {
        if (error) *error = QStringLiteral("Falta memória para gravar a pasta de trabalho");
        return false;
    }
}

} // namespace quelvar::spreadsheet
