/*
 * Writes the workbook's texts as one XML part, item by item. For each item it reserves the
 * worst-case room, writes without further checks and commits only the bytes used. The size bound
 * adds up the same per-item allowance, so a change to the markup must keep both within it.
 */
#include "platform/spreadsheet/xlsx/SharedStrings.h"

#include "platform/spreadsheet/xlsx/XmlText.h"

#include <cstring>

namespace quelvar::spreadsheet::xlsx {

namespace {
// The longest wrapping takes 31 bytes before the text and 13 after it, 44 in all, so 64 leaves
// some slack.
constexpr std::size_t ItemBytes = 64; // <si><r><t xml:space="preserve"></t></r></si>
}

std::uint64_t sharedStringsMaxBytes(const StringTable& strings) {
    return 512 + std::uint64_t(strings.size()) * ItemBytes + xml::maxEscaped(strings.totalLength());
}

void sharedStrings(PartStream& out, const StringTable& strings) {
    const std::uint32_t count = strings.size();
    char* p = out.room(256);
    static constexpr char Head[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                   "uniqueCount=\"";
    // The size of a literal counts its closing null, which must not get into the XML, hence the
    // minus one.
    std::memcpy(p, Head, sizeof Head - 1);
    p = xml::unsignedNumber(p + sizeof Head - 1, count);
    std::memcpy(p, "\">", 2);
    out.commit(p + 2);
    strings.forEachText([&](const StringTable::TextRef& text) {
        char* p = out.room(ItemBytes + xml::maxEscaped(text.length));
        // The run form carries xml:space itself, so needsPreserve() is asked only about texts
        // without runs.
        if (xml::needsRuns(text)) {
            static constexpr char Open[] = "<si><r><t xml:space=\"preserve\">";
            std::memcpy(p, Open, sizeof Open - 1);
            p = xml::escapedText(p + sizeof Open - 1, text);
            std::memcpy(p, "</t></r></si>", 13);
            out.commit(p + 13);
            return;
        }
        if (xml::needsPreserve(text)) {
            static constexpr char Open[] = "<si><t xml:space=\"preserve\">";
            std::memcpy(p, Open, sizeof Open - 1);
            p += sizeof Open - 1;
        } else {
            std::memcpy(p, "<si><t>", 7);
            p += 7;
        }
        p = xml::escapedText(p, text);
        std::memcpy(p, "</t></si>", 9);
        out.commit(p + 9);
    });
    out.append("</sst>");
}

} // namespace quelvar::spreadsheet::xlsx
