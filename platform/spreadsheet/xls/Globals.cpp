#include "platform/spreadsheet/xls/Globals.h"

#include "platform/spreadsheet/xls/Biff.h"
#include "platform/spreadsheet/xls/SharedStrings.h"

namespace quelvar::spreadsheet::biff {

namespace {

constexpr std::uint16_t UnicodeCodePage = 1200;

struct NumberFormat {
    std::uint16_t index;
    const char16_t* code;
};
// Custom formats start at 164; the cell styles xfDate, xfDateTime and xfTime use them in this order.
constexpr NumberFormat Formats[] = {
    {164, u"dd/mm/yyyy"},
    {165, u"dd/mm/yyyy hh:mm:ss"},
    {166, u"hh:mm:ss"},
};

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

void font(ByteSink& out) {
    static constexpr char16_t Arial[] = u"Arial";
    header(out, rtFont, 14 + shortStringSize(Arial));
    out.u16(200);    // 10 points, in twips
    out.u16(0);      // no italic, strike-out...
    out.u16(0x7FFF); // automatic colour
    out.u16(400);    // normal weight
    out.u16(0);      // neither super- nor subscript
    out.u8(0);       // no underline
    out.u8(0);       // family
    out.u8(0);       // character set
    out.u8(0);
    shortString(out, Arial);
}

void format(ByteSink& out, const NumberFormat& f) {
    header(out, rtFormat, 2 + longStringSize(f.code));
    out.u16(f.index);
    longString(out, f.code);
}

void xf(ByteSink& out, std::uint16_t numberFormat, bool style) {
    header(out, rtXf, 20);
    out.u16(0); // font
    out.u16(numberFormat);
    out.u16(style ? 0xFFF5 : 0x0001); // style: locked, parent none; cell: locked, parent style 0
    out.u8(0x20);                     // aligned to the bottom
    out.u8(0);                        // no rotation
    out.u8(0);                        // no indent
    // Cell styles say which attributes differ from their parent style.
    out.u8(style ? 0 : (numberFormat ? 0x04 : 0));
    out.u32(0); // borders
    out.u32(0);
    out.u16(0x20C0); // automatic pattern colours
}

void cellStyles(ByteSink& out) {
    for (int i = 0; i < 15; ++i)
        xf(out, 0, true);
    xf(out, 0, false);
    for (const NumberFormat& f : Formats)
        xf(out, f.index, false);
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

} // namespace

GlobalsPlaces workbookGlobals(ByteSink& out, const std::vector<QString>& sheetNames, const StringTable& strings,
                              std::uint32_t stringRefs) {
    GlobalsPlaces places;
    bof(out, 0x0005);
    interfaceRecords(out);
    codePage(out);
    window1(out);
    bookSettings(out);
    // Font index 4 does not exist in this format, so five records fill indexes 0 to 3 and 5.
    for (int i = 0; i < 5; ++i)
        font(out);
    for (const NumberFormat& f : Formats)
        format(out, f);
    cellStyles(out);
    for (const QString& name : sheetNames)
        places.sheetOffsets.push_back(boundSheet(out, name));
    country(out);
    places.stringRefs = sharedStrings(out, strings, stringRefs);
    eof(out);
    return places;
}

} // namespace quelvar::spreadsheet::biff
