#pragma once

#include "platform/spreadsheet/xls/ByteSink.h"

namespace quelvar::spreadsheet {

// Record numbers of the BIFF8 workbook stream and the small pieces every record module shares.
namespace biff {

enum Record : std::uint16_t {
    rtFormula = 0x0006,
    rtExternSheet = 0x0017,
    rtName = 0x0018,
    rtSelection = 0x001D,
    rtPane = 0x0041,
    rtAutoFilterInfo = 0x009D,
    rtSupBook = 0x01AE,
    rtEof = 0x000A,
    rtPrecision = 0x000E,
    rtDateMode = 0x0022,
    rtFont = 0x0031,
    rtWindow1 = 0x003D,
    rtBackup = 0x0040,
    rtCodePage = 0x0042,
    rtContinue = 0x003C,
    rtDefColWidth = 0x0055,
    rtColInfo = 0x007D,
    rtWsBool = 0x0081,
    rtBoundSheet = 0x0085,
    rtCountry = 0x008C,
    rtHideObj = 0x008D,
    rtSetup = 0x00A1,
    rtMms = 0x00C1,
    rtXf = 0x00E0,
    rtInterfaceHdr = 0x00E1,
    rtInterfaceEnd = 0x00E2,
    rtSst = 0x00FC,
    rtLabelSst = 0x00FD,
    rtExtSst = 0x00FF,
    rtBookBool = 0x00DA,
    rtDsf = 0x0161,
    rtDimensions = 0x0200,
    rtNumber = 0x0203,
    rtBoolErr = 0x0205,
    rtRow = 0x0208,
    rtDefaultRowHeight = 0x0225,
    rtWindow2 = 0x023E,
    rtRk = 0x027E,
    rtStyle = 0x0293,
    rtFormat = 0x041E,
    rtBof = 0x0809,
};

// The largest record body; longer data goes on in CONTINUE records.
constexpr std::size_t MaxRecordData = 8224;
constexpr int MaxSheetRows = 65536;
constexpr int MaxSheetColumns = 256;

// Cell formats written to every workbook: the first fifteen are style formats, then these; then the other
// looks of CellStyles, look n being format xfGeneral + n.
enum Xf : std::uint16_t { xfGeneral = 15, xfDate = 16, xfDateTime = 17, xfTime = 18, xfCount = 19 };

inline void header(ByteSink& out, std::uint16_t type, std::size_t length) {
    out.u16(type);
    out.u16(std::uint16_t(length));
}

bool fitsOneByte(QStringView text);
// A string with a one-byte length (sheet and font names).
std::size_t shortStringSize(QStringView text);
void shortString(ByteSink& out, QStringView text);
// A string with a two-byte length (number formats).
std::size_t longStringSize(QStringView text);
void longString(ByteSink& out, QStringView text);
// The characters alone, one byte each when fitsOneByte, else UTF-16.
void characters(ByteSink& out, QStringView text, bool oneByte);

void bof(ByteSink& out, std::uint16_t substreamType);
void eof(ByteSink& out);

} // namespace biff

} // namespace quelvar::spreadsheet
