/*
 * Turns rows of cells into worksheet XML with little work per cell, as column letters and
 * attributes are prepared beforehand. row() formats its number once and reserves room for the
 * whole row; each cell then joins its letters, those digits, its prepared opening and its value.
 * SheetExtent adds up the same size limits, so its bound holds only while the markup stays within
 * them.
 */
#include "platform/spreadsheet/xlsx/SheetRows.h"

#include "platform/spreadsheet/xlsx/XmlText.h"

#include <algorithm>

namespace quelvar::spreadsheet::xlsx {

namespace {

// The longest cell: <c r="XFD1048576" s="65535"><v>-1.7976931348623157e+308</v></c>
constexpr std::size_t MaxCellBytes = 64;
// The longest cell above takes 63 of its 64 bytes, and this longest row wrapping 23 of 32.
constexpr std::size_t MaxRowBytes = 32; // <row r="1048576"></row>
// Column letters are looked up, not worked out, for every cell.
struct ColumnTable {
    char letters[MaxSheetColumns][3];
    std::uint8_t length[MaxSheetColumns];
    ColumnTable() {
        for (std::uint16_t c = 0; c < MaxSheetColumns; ++c)
            length[c] = std::uint8_t(xml::column(letters[c], c) - letters[c]);
    }
};
const ColumnTable& columns() {
    static const ColumnTable table;
    return table;
}

// Every cell keeps its reference: Gnumeric places a cell without one in column A.
char* cellStart(char* p, std::uint16_t col, const char* row, std::size_t rowLength) {
    const ColumnTable& t = columns();
    p = put(p, "<c r=\"");
    // Three bytes are copied whatever the column, but p moves only by the real length, so for
    // column B the row digits overwrite the two surplus bytes.
    std::memcpy(p, t.letters[col], 3);
    p += t.length[col];
    std::memcpy(p, row, rowLength);
    return put(p + rowLength, "\"");
}

char* cell(char* p, const Cell& c, const char* row, std::size_t rowLength, const CellOpenings& openings) {
    p = openings.put(cellStart(p, c.col, row, rowLength), c);
    switch (c.kind) {
    case CellKind::Empty: // not stored; never reached
    case CellKind::Number:
    case CellKind::Date:
    case CellKind::DateTime:
    case CellKind::Time:
        break;
    case CellKind::Bool:
        *p++ = c.boolean() ? '1' : '0';
        return put(p, "</v></c>");
    case CellKind::String:
        return put(xml::unsignedNumber(p, c.stringIndex()), "</v></c>");
    }
    return put(xml::number(p, c.number()), "</v></c>");
}

} // namespace

void row(PartStream& out, std::uint32_t localRow, const Cell* cells, std::size_t n,
         const CellOpenings& openings) {
    char digits[12];
    // Adding in 64 bits keeps the largest 32-bit row from wrapping to zero.
    const std::size_t length = std::size_t(xml::unsignedNumber(digits, localRow + 1ull) - digits);
    // The cells are written without checks of their own, so this one reservation must cover all of
    // them.
    char* p = out.room(MaxRowBytes + n * MaxCellBytes);
    p = put(p, "<row r=\"");
    std::memcpy(p, digits, length);
    p = put(p + length, "\">");
    for (std::size_t k = 0; k < n; ++k)
        if (cells[k].kind != CellKind::Empty) p = cell(p, cells[k], digits, length, openings);
    out.commit(put(p, "</row>"));
}

CellOpenings::CellOpenings(const CellStyles::SheetLooks& looks) : columns_(looks.columns()) {
    // One column more than the looks cover: put() sends every column beyond them to this last
    // entry. Within a column, entries go by kind and then weight, so kind 1 in bold is the fourth.
    openings_.resize((columns_ + 1) * KindsAndWeights);
    for (std::size_t col = 0; col <= columns_; ++col)
        for (std::uint8_t kind = 0; kind < Kinds; ++kind)
            for (std::uint8_t bold = 0; bold < 2; ++bold) {
                Cell c;
                c.col = std::uint16_t(std::min<std::size_t>(col, MaxSheetColumns - 1));
                c.kind = CellKind(kind);
                c.flags = bold ? Cell::BoldFlag : 0;
                // put() adds the masked flag itself to the index, so BoldFlag has to be the lowest
                // bit to match this order.
                openings_[col * KindsAndWeights + kind * 2u + bold] = opening(looks.of(c), c.kind);
            }
}

CellOpenings::Opening CellOpenings::opening(std::uint16_t look, CellKind kind) {
    Opening o{};
    char* p = o.bytes;
    // Look 0 gets no attribute. Look 7 on a string gives s="7" t="s" and the value tag, 16 bytes
    // with the leading spaces; put() copies the whole array and moves on by this length.
    if (look != 0) p = xlsx::put(xml::unsignedNumber(xlsx::put(p, " s=\""), look), "\"");
    if (kind == CellKind::Bool) p = xlsx::put(p, " t=\"b\"");
    if (kind == CellKind::String) p = xlsx::put(p, " t=\"s\"");
    o.length = std::uint8_t(xlsx::put(p, "><v>") - o.bytes);
    return o;
}

// Needs at least one cell, sorted by column, and rows in ascending order, since only the ends are
// looked at.
void SheetExtent::add(std::uint32_t localRow, const Cell* cells, std::size_t n) {
    if (this->cells == 0) firstRow = localRow;
    lastRow = localRow;
    firstCol = std::min(firstCol, cells[0].col);
    lastCol = std::max(lastCol, cells[n - 1].col);
    rows += 1;
    this->cells += n;
}

std::uint64_t SheetExtent::maxBytes() const {
    // The first two terms are a fixed allowance beside the rows; ten rows of five cells add 320
    // and 3200 bytes to it.
    return 4096 + std::uint64_t(MaxSheetColumns) * 128 + rows * MaxRowBytes + cells * MaxCellBytes;
}

} // namespace quelvar::spreadsheet::xlsx
