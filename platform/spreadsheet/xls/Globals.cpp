#include "platform/spreadsheet/xls/Globals.h"

#include "platform/spreadsheet/xls/Biff.h"
#include "platform/spreadsheet/xls/SharedStrings.h"

namespace quelvar::spreadsheet::biff {

namespace {

constexpr std::uint16_t UnicodeCodePage = 1200;

// The bold font's index: index 4 does not exist in this format, so the five plain fonts take 0 to 3 and 5.
constexpr std::uint16_t BoldFont = 6;

void interfaceRecords(ByteSink& out) {
    header(out, rtInterfaceHdr, 2);
    out.u16(UnicodeCodePage);
    header(out, rtMms, 2);
    out.u16(0);
    header(out, rtInterfaceEnd, 0);
}

void codePage(ByteSink& out) {
    header(out, rtCodePage, 2);
    out.u16(UnicodeCodePage);
    header(out, rtDsf, 2);
    out.u16(0);
}

void window1(ByteSink& out) {
    header(out, rtWindow1, 18);
    out.u16(0x0168); // position and size in twips
    out.u16(0x001E);
    out.u16(0x3A5C);
    out.u16(0x2328);
    out.u16(0x0038); // horizontal and vertical scroll bars, sheet tabs
    out.u16(0);      // active sheet
    out.u16(0);      // first visible tab
    out.u16(1);      // selected sheets
    out.u16(0x0258); // tab bar width ratio
}

void bookSettings(ByteSink& out) {
    header(out, rtBackup, 2);
    out.u16(0);
    header(out, rtHideObj, 2);
    out.u16(0);
    header(out, rtDateMode, 2);
    out.u16(0); // the 1900 date system
    header(out, rtPrecision, 2);
    out.u16(1); // full precision, not as shown
    header(out, rtBookBool, 2);
    out.u16(0);
}

void font(ByteSink& out, bool bold = false) {
    static constexpr char16_t Arial[] = u"Arial";
    header(out, rtFont, 14 + shortStringSize(Arial));
    out.u16(200);    // 10 points, in twips
    out.u16(bold ? 1 : 0); // the old bold flag, which some readers still go by; no italic, strike-out...
    out.u16(0x7FFF);       // automatic colour
    out.u16(bold ? 700 : 400);
    out.u16(0);      // neither super- nor subscript
    out.u8(0);       // no underline
    out.u8(0);       // family
    out.u8(0);       // character set
    out.u8(0);
    shortString(out, Arial);
}

void format(ByteSink& out, const CellStyles::Format& f) {
    header(out, rtFormat, 2 + longStringSize(f.code));
    out.u16(f.id);
    longString(out, f.code);
}

void xf(ByteSink& out, std::uint16_t numberFormat, bool style, bool bold = false) {
    header(out, rtXf, 20);
    out.u16(bold ? BoldFont : 0);
    out.u16(numberFormat);
    out.u16(style ? 0xFFF5 : 0x0001); // style: locked, parent none; cell: locked, parent style 0
    out.u8(0x20);                     // aligned to the bottom
    out.u8(0);                        // no rotation
    out.u8(0);                        // no indent
    // Cell styles say which attributes differ from their parent style.
    out.u8(style ? 0 : std::uint8_t((numberFormat ? 0x04 : 0) | (bold ? 0x08 : 0)));
    out.u32(0); // borders
    out.u32(0);
    out.u16(0x20C0); // automatic pattern colours
}

void cellStyles(ByteSink& out, const CellStyles& styles) {
    for (int i = 0; i < 15; ++i)
        xf(out, 0, true);
    for (const CellStyles::Look& look : styles.looks())
        xf(out, styles.formats()[look.format].id, false, look.bold);
    header(out, rtStyle, 4);
    out.u16(0x8000); // built-in style 0, "Normal", on style 0
    out.u8(0);
    out.u8(0xFF);
}

// Returns where the sheet's offset goes.
std::uint64_t boundSheet(ByteSink& out, const QString& name) {
    header(out, rtBoundSheet, 6 + shortStringSize(name));
    const std::uint64_t offsetAt = out.position();
    out.u32(0);
    out.u8(0); // visible
    out.u8(0); // worksheet
    shortString(out, name);
    return offsetAt;
}

void country(ByteSink& out) {
    header(out, rtCountry, 4);
    out.u16(1);  // user interface: United States
    out.u16(55); // system settings: Brazil
}

// Each autofilter's area is the hidden built-in name _FilterDatabase of its sheet, which points at the
// sheet through this workbook's own reference table.
void filterNames(ByteSink& out, const std::vector<spreadsheet::SheetPart>& parts) {
    std::vector<std::uint16_t> filtered;
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].autoFilter) filtered.push_back(std::uint16_t(i));
    if (filtered.empty()) return;
    header(out, rtSupBook, 4);
    out.u16(std::uint16_t(parts.size()));
    out.u16(0x0401); // this workbook
    header(out, rtExternSheet, 2 + 6 * filtered.size());
    out.u16(std::uint16_t(filtered.size()));
    for (std::uint16_t sheet : filtered) {
        out.u16(0); // the SUPBOOK above
        out.u16(sheet);
        out.u16(sheet);
    }
    for (std::uint16_t ref = 0; ref < filtered.size(); ++ref) {
        const CellArea& f = *parts[filtered[ref]].autoFilter;
        constexpr std::uint16_t FormulaSize = 11;
        header(out, rtName, 14 + 2 + FormulaSize);
        out.u16(0x0021); // hidden, built in
        out.u8(0);       // no shortcut key
        out.u8(1);       // name length: the built-in name's code
        out.u16(FormulaSize);
        out.u16(0);
        out.u16(std::uint16_t(filtered[ref] + 1)); // local to this sheet, counted from 1
        out.u32(0);      // no menu, description, help or status texts
        out.u8(0);       // one-byte characters
        out.u8(0x0D);    // _FilterDatabase
        out.u8(0x3B);    // an area on a sheet of the reference table, absolute
        out.u16(ref);
        out.u16(std::uint16_t(f.first.row));
        out.u16(std::uint16_t(f.last.row));
        out.u16(f.first.col);
        out.u16(f.last.col);
    }
}

} // namespace

GlobalsPlaces workbookGlobals(ByteSink& out, const std::vector<spreadsheet::SheetPart>& parts,
                              const CellStyles& styles, const StringTable& strings, std::uint32_t stringRefs) {
    GlobalsPlaces places;
    bof(out, 0x0005);
    interfaceRecords(out);
    codePage(out);
    window1(out);
    bookSettings(out);
    // Font index 4 does not exist in this format, so five records fill indexes 0 to 3 and 5.
    for (int i = 0; i < 5; ++i)
        font(out);
    if (styles.anyBold()) font(out, true);
    for (const CellStyles::Format& f : styles.formats())
        if (f.id >= CellStyles::FirstCustomFormat) format(out, f);
    cellStyles(out, styles);
    for (const spreadsheet::SheetPart& part : parts)
        places.sheetOffsets.push_back(boundSheet(out, part.name));
    country(out);
    filterNames(out, parts);
    places.stringRefs = sharedStrings(out, strings, stringRefs);
    eof(out);
    return places;
}

} // namespace quelvar::spreadsheet::biff
