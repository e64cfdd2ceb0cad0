#pragma once

#include "platform/spreadsheet/model/WorkbookData.h"

#include <array>
#include <vector>

namespace quelvar::spreadsheet {

// The looks of a workbook's cells, numbered alike for both file formats: a number format and a weight.
// Looks 0 to 3 are the plain general, date, date-time and time looks of every workbook; the others follow
// from the sheets' column formats and bold cells, and exist only when something uses them, so a workbook
// without either is written as before.
class CellStyles {
public:
    struct Format {
        std::uint16_t id; // below 164 a format every reader knows by its number
        QString code;
    };
    struct Look {
        std::uint16_t format; // index into formats()
        bool bold;
    };
    // Looks for one sheet's cells, by kind, column and weight.
    class SheetLooks {
    public:
        std::uint16_t of(const Cell& c) const {
            const std::size_t k = slot(c);
            return c.col < columns_ && c.isNumeric() ? byColumn_[std::size_t(c.col) * Slots + k] : defaults_[k];
        }
        // Columns with a format of their own; the ones after take the defaults.
        std::size_t columns() const { return columns_; }
        bool operator==(const SheetLooks&) const = default;

    private:
        friend class CellStyles;
        static constexpr std::size_t Slots = 8; // general, date, date-time, time; each plain and bold
        static std::size_t slot(const Cell& c) {
            const std::size_t kind = c.kind == CellKind::Date       ? 1
                                     : c.kind == CellKind::DateTime ? 2
                                     : c.kind == CellKind::Time     ? 3
                                                                    : 0;
            return kind * 2 + (c.flags & Cell::BoldFlag);
        }
        std::array<std::uint16_t, Slots> defaults_{};
        std::vector<std::uint16_t> byColumn_;
        std::size_t columns_ = 0;
    };

    explicit CellStyles(const WorkbookData& book);

    const std::vector<Format>& formats() const { return formats_; }
    const std::vector<Look>& looks() const { return looks_; }
    bool anyBold() const { return anyBold_; }
    SheetLooks forSheet(const SheetData& sheet) const;

    static constexpr std::uint16_t FirstCustomFormat = 164;

private:
    std::uint16_t formatIndex(const QString& code);
    std::uint16_t lookIndex(std::uint16_t format, bool bold);

    std::vector<Format> formats_;
    std::vector<Look> looks_;
    bool anyBold_ = false;
};

} // namespace quelvar::spreadsheet
