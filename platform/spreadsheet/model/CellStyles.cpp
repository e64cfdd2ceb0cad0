/*
 * Collects the number formats and weights a workbook uses into numbered looks, then gives each
 * sheet a table from cell kind, column and weight to look number. The constructor registers
 * everything in a fixed order; forSheet merely looks up, so it expects sheets of the same
 * workbook, with their column formats unchanged since.
 */
#include "platform/spreadsheet/model/CellStyles.h"

namespace quelvar::spreadsheet {

namespace {

// Formats every reader knows by number, so they need no record of their own.
struct BuiltIn {
    std::uint16_t id;
    const char16_t* code;
};
constexpr BuiltIn BuiltIns[] = {{0, u"General"}, {1, u"0"}, {2, u"0.00"}, {3, u"#,##0"}, {4, u"#,##0.00"}};

// The date formats of looks 1 to 3, the first custom formats of every workbook.
constexpr const char16_t* DateFormats[] = {u"dd/mm/yyyy", u"dd/mm/yyyy hh:mm:ss", u"hh:mm:ss"};

} // namespace

CellStyles::CellStyles(const WorkbookData& book) {
    formats_.push_back({0, QStringLiteral("General")});
    // The list already holds General, so the size minus one counts the custom formats: the three
    // get ids 164, 165 and 166.
    for (const char16_t* code : DateFormats)
        formats_.push_back({std::uint16_t(FirstCustomFormat + formats_.size() - 1), QString::fromUtf16(code)});
    // Formats 0 to 3, looks 0 to 3 and the kinds numbered by SheetLooks::slot share one order;
    // changing one breaks the others.
    for (std::uint16_t f = 0; f < 4; ++f)
        looks_.push_back({f, false});
    for (const auto& sheet : book.sheets)
        anyBold_ = anyBold_ || sheet->hasBoldCells;
    // One bold cell anywhere adds bold twins of all four, as looks 4 to 7, ahead of any column's
    // look.
    if (anyBold_)
        for (std::uint16_t f = 0; f < 4; ++f)
            lookIndex(f, true);
    for (const auto& sheet : book.sheets)
        for (const auto& [col, code] : sheet->columnFormats) {
            const std::uint16_t f = formatIndex(code);
            lookIndex(f, false);
            if (anyBold_) lookIndex(f, true);
        }
}

std::uint16_t CellStyles::formatIndex(const QString& code) {
    // Returns a position in formats_, not the id written for readers. A repeated code shares its
    // first entry.
    for (std::size_t i = 0; i < formats_.size(); ++i)
        if (formats_[i].code == code) return std::uint16_t(i);
    std::uint16_t id = 0;
    bool builtIn = false;
    for (const BuiltIn& b : BuiltIns)
        if (code == QStringView(b.code)) {
            id = b.id;
            builtIn = true;
        }
    if (!builtIn) {
        id = FirstCustomFormat;
        // Takes one past the highest custom id: after 166, a first "0.000" gets 167. Built-in ids
        // lie below 164 and do not count.
        for (const Format& f : formats_)
            if (f.id >= id) id = f.id + 1;
    }
    formats_.push_back({id, code});
    return std::uint16_t(formats_.size() - 1);
}

std::uint16_t CellStyles::lookIndex(std::uint16_t format, bool bold) {
    for (std::size_t i = 0; i < looks_.size(); ++i)
        if (looks_[i].format == format && looks_[i].bold == bold) return std::uint16_t(i);
    looks_.push_back({format, bold});
    return std::uint16_t(looks_.size() - 1);
}

CellStyles::SheetLooks CellStyles::forSheet(const SheetData& sheet) const {
    auto find = [&](std::uint16_t format, bool bold) -> std::uint16_t {
        for (std::size_t i = 0; i < looks_.size(); ++i)
            if (looks_[i].format == format && looks_[i].bold == bold) return std::uint16_t(i);
        return format; // no bold look: nothing bold was written
    };
    auto formatOf = [&](const QString& code) -> std::uint16_t {
        for (std::size_t i = 0; i < formats_.size(); ++i)
            if (formats_[i].code == code) return std::uint16_t(i);
        return 0;
    };
    SheetLooks looks;
    // Without bold cells the bold slots repeat the plain looks: 0, 0, 1, 1, 2, 2, 3, 3. With them
    // the table reads 0, 4, 1, 5, 2, 6, 3, 7.
    for (std::uint16_t kind = 0; kind < 4; ++kind)
        for (int bold = 0; bold < 2; ++bold)
            looks.defaults_[kind * 2 + bold] = find(kind, bold && anyBold_);
    if (!sheet.columnFormats.empty()) {
        // The table reaches the last formatted column: a format on column 3 alone makes 4 columns
        // of 8 slots, where columns 0 to 2 hold the defaults.
        looks.columns_ = std::size_t(sheet.columnFormats.rbegin()->first) + 1;
        looks.byColumn_.resize(looks.columns_ * SheetLooks::Slots);
        for (std::size_t col = 0; col < looks.columns_; ++col)
            std::copy(looks.defaults_.begin(), looks.defaults_.end(), looks.byColumn_.begin() + col * SheetLooks::Slots);
        for (const auto& [col, code] : sheet.columnFormats) {
            const std::uint16_t f = formatOf(code);
            // The column's format replaces the date and time formats as well; odd slots are the
            // bold ones. Text and Booleans keep the defaults, because of() reads this table for
            // numeric cells alone.
            for (int slot = 0; slot < int(SheetLooks::Slots); ++slot)
                looks.byColumn_[col * SheetLooks::Slots + slot] = find(f, (slot & 1) && anyBold_);
        }
    }
    return looks;
}

} // namespace quelvar::spreadsheet
