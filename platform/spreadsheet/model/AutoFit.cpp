#include "platform/spreadsheet/model/AutoFit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/model/ShortDecimal.h"

namespace quelvar::spreadsheet {

namespace {

bool isWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The widest line of a text; a cell shows each line of a multi-line text on its own.
double textWidth(QStringView text) {
    double widest = 0, line = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        line += isWide(c) ? 2 : 1;
    }
    return std::max(widest, line);
}

// The digits of a whole number, at least one. Below 10^15 a division chain is exact, and comparing with the
// powers themselves gives the same count without a division per digit, the costliest part of measuring
// every whole number of a column.
int wholeDigits(double whole) {
    static constexpr double Powers[] = {1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    int digits = 1;
    while (digits <= int(std::size(Powers)) && whole >= Powers[digits - 1])
        ++digits;
    if (digits <= int(std::size(Powers))) return digits;
    digits = 1;
    for (double a = whole; a >= 10; a /= 10)
        ++digits;
    return digits;
}

} // namespace

double shownWidth(const Cell& cell, const StringTable& strings) {
    switch (cell.kind) {
    case CellKind::Empty:
        return 0;
    case CellKind::Bool:
        return 5; // FALSE
    case CellKind::Date:
        return 10;
    case CellKind::DateTime:
        return 19;
    case CellKind::Time:
        return 8;
    case CellKind::Number: {
        // The general format shows at most eleven characters before switching to exponent form.
        const double d = cell.number();
        if (d == std::trunc(d) && std::fabs(d) < 1e10) {
            // Whole numbers, the most common, counted without formatting them.
            return wholeDigits(std::fabs(d)) + (std::signbit(d) ? 1 : 0);
        }
        // A short decimal of up to ten digits shows them all, as typed.
        if (const std::optional<ShortDecimal> s = shortDecimal(d);
            s && std::fabs(d) < 1e10 && significantDigits(*s) <= 10)
            return std::min(plainLength(*s), 11);
        // As %.10g would show it, without the locale and several times faster: every cell is measured.
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 10).ptr;
        return std::min(int(end - buf), 11);
    }
    case CellKind::String: {
        const StringTable::TextRef text = strings.ref(cell.stringIndex());
        if (text.latin1) {
            const auto* p = static_cast<const unsigned char*>(text.data);
            if (!std::memchr(p, '\n', text.length)) return text.length;
            double widest = 0, line = 0;
            for (std::uint32_t k = 0; k < text.length; ++k) {
                if (p[k] == '\n') {
                    widest = std::max(widest, line);
                    line = 0;
                } else {
                    ++line;
                }
            }
            return std::max(widest, line);
        }
        return textWidth(QStringView(static_cast<const char16_t*>(text.data), text.length));
    }
    }
    return 0;
}

std::vector<NumberShape> numberShapes(const SheetData& sheet) {
    std::vector<NumberShape> shapes;
    for (const auto& [col, code] : sheet.columnFormats) {
        NumberShape shape;
        const qsizetype point = code.indexOf(QLatin1Char('.'));
        const bool plain = !code.isEmpty() && std::all_of(code.begin(), code.end(), [](QChar c) {
            return c == u'0' || c == u'#' || c == u',' || c == u'.';
        });
        if (!plain) continue;
        shape.grouped = code.left(point < 0 ? code.size() : point).contains(QLatin1Char(','));
        shape.decimals = point < 0 ? 0 : int(code.size() - point - 1);
        if (shapes.size() <= col) shapes.resize(std::size_t(col) + 1);
        shapes[col] = shape;
    }
    return shapes;
}

double widthLimit(const Cell& cell, const StringTable& strings, const std::vector<NumberShape>& shapes) {
    switch (cell.kind) {
    case CellKind::Number:
        if (cell.col < shapes.size() && shapes[cell.col].decimals >= 0) return MaxColumnWidth + 1;
        return 11; // the general format's most
    case CellKind::String: {
        const StringTable::TextRef text = strings.ref(cell.stringIndex());
        // A wide character counts twice, and takes one UTF-16 unit at least.
        return text.latin1 ? double(text.length) : 2.0 * text.length;
    }
    default:
        return shownWidth(cell, strings); // a constant
    }
}

double shapedWidth(double d, NumberShape shape) {
    if (!std::isfinite(d)) return 11;
    static constexpr double HalfUnit[] = {0.5, 0.05, 0.005, 5e-4, 5e-5, 5e-6, 5e-7, 5e-8, 5e-9, 5e-10, 5e-11};
    const double half = shape.decimals >= 0 && shape.decimals < int(std::size(HalfUnit))
                            ? HalfUnit[shape.decimals]
                            : 0.5 * std::pow(10.0, -shape.decimals);
    const int digits = wholeDigits(std::trunc(std::fabs(d) + half));
    return digits + (shape.grouped ? (digits - 1) / 3 : 0) + (shape.decimals > 0 ? shape.decimals + 1 : 0) +
           (std::signbit(d) ? 1 : 0);
}

void autoFitColumns(SheetData& sheet, const StringTable& strings) {
    const std::vector<NumberShape> shapes = numberShapes(sheet);
    std::unordered_map<std::uint32_t, double> textWidths; // each distinct text measured once
    // The rows on disk were measured as they went.
    std::vector<double> widths = sheet.spooledWidths;
    widths.resize(MaxColumns, -1.0);
    sheet.cells.forEachRow(0, UINT32_MAX, [&](std::uint32_t, const Cell* cells, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k) {
            const Cell& c = cells[k];
            double w;
            if (c.kind == CellKind::String) {
                auto [it, fresh] = textWidths.try_emplace(c.stringIndex(), 0.0);
                if (fresh) it->second = shownWidth(c, strings);
                w = it->second;
            } else {
                w = shownWidth(c, strings, shapes);
            }
            double& best = widths[c.col];
            best = std::max(best, w);
        }
    });
    for (std::size_t col = 0; col < widths.size(); ++col)
        // One character of margin, as a fitted column leaves beside its text.
        if (widths[col] >= 0)
            sheet.columnWidths[std::uint16_t(col)] =
                std::clamp(widths[col] + 1, DefaultColumnWidth, MaxColumnWidth);
}

} // namespace quelvar::spreadsheet
