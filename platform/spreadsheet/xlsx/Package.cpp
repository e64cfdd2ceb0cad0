/*
 * Writes the XML parts that tie an .xlsx package together: content types, relationships, the
 * workbook and the styles. Each function appends one whole document to its PartStream. The parts
 * agree only through numbers: sheet n, counted from 1, has the same n in its part name, its
 * sheetId and its relationship id, so contentTypes() and workbookRelationships() need the count of
 * the parts given to workbook(). Text from the book is escaped on its way into the stream.
 */
#include "platform/spreadsheet/xlsx/Package.h"

#include "platform/spreadsheet/model/CellName.h"
#include "platform/spreadsheet/xlsx/XmlText.h"

namespace quelvar::spreadsheet::xlsx {

namespace {

constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Serves twice: as the r prefix of the workbook part, and as the stem of the relationship types in
// workbookRelationships().
constexpr std::string_view RelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// The largest 64-bit value has 20 digits, so the buffer holds any n.
std::string number(std::size_t n) {
    char buf[24];
    return std::string(buf, xml::unsignedNumber(buf, n));
}

} // namespace

// Counts from 1 and has no leading slash; contentTypes() adds the slash that its part names need.
std::string sheetPartName(std::size_t n) {
    return "xl/worksheets/sheet" + number(n) + ".xml";
}

void contentTypes(PartStream& out, std::size_t sheets) {
    out.append(Declaration);
    out.append(
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>");
    // Each sheet needs its own override, because the default for the xml extension says only
    // application/xml.
    for (std::size_t n = 1; n <= sheets; ++n) {
        out.append("<Override PartName=\"/");
        out.append(sheetPartName(n));
        out.append(
            "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>");
    }
    out.append(
        "<Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>");
}

void rootRelationships(PartStream& out) {
    out.append(Declaration);
    out.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" "
               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
               "Target=\"xl/workbook.xml\"/></Relationships>");
}

// The order of parts sets the tab order and, through i + 1, the ids. Filters go in a second run
// over the parts, since the defined names come after the closed sheet list.
void workbook(PartStream& out, const std::vector<SheetPart>& parts) {
    out.append(Declaration);
    out.append("<workbook xmlns=\"");
    out.append(MainNamespace);
    out.append("\" xmlns:r=\"");
    out.append(RelationshipNamespace);
    out.append("\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>");
    auto escaped = [&](const QString& text) {
        // Room is claimed for the worst case, by the text's UTF-16 length, and only what
        // escapedText() really wrote is committed.
        char* p = out.room(xml::maxEscaped(std::size_t(text.size())));
        out.commit(xml::escapedText(p, text, true));
    };
    // Remembered so that the defined names element is left out when no part has a filter.
    bool anyFilter = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string n = number(i + 1);
        out.append("<sheet name=\"");
        escaped(parts[i].name);
        out.append("\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>");
        anyFilter = anyFilter || parts[i].autoFilter;
    }
    out.append("</sheets>");
    if (anyFilter) {
        out.append("<definedNames>");
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].autoFilter) continue;
            const CellArea& f = *parts[i].autoFilter;
            // localSheetId is the sheet's position counted from 0, unlike sheetId above: the first
            // sheet has sheetId 1 but localSheetId 0.
            out.append("<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"" + number(i) +
                       "\" hidden=\"1\">");
            // Inside a quoted sheet name an apostrophe is doubled, or it would end the name early.
            // Rows are stored from 0, hence the + 1: for a sheet Q1's with a filter from row 0,
            // column 0 to row 9, column 2 the reference is 'Q1''s'!$A$1:$C$10, before XML
            // escaping.
            QString quoted = parts[i].name;
            quoted.replace(QLatin1Char('\''), QLatin1String("''"));
            escaped(QLatin1Char('\'') + quoted + QLatin1String("'!$") + columnName(f.first.col) +
                    QLatin1Char('$') + QString::number(f.first.row + 1) + QLatin1String(":$") +
                    columnName(f.last.col) + QLatin1Char('$') + QString::number(f.last.row + 1));
            out.append("</definedName>");
        }
        out.append("</definedNames>");
    }
    out.append("</workbook>");
}

// Targets are relative to the xl folder, where workbook.xml lies, so they lack the xl/ that
// sheetPartName() writes.
void workbookRelationships(PartStream& out, std::size_t sheets) {
    out.append(Declaration);
    out.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    const std::string base = std::string(RelationshipNamespace) + "/";
    for (std::size_t n = 1; n <= sheets; ++n)
        out.append("<Relationship Id=\"rId" + number(n) + "\" Type=\"" + base +
                   "worksheet\" Target=\"worksheets/sheet" + number(n) + ".xml\"/>");
    // Styles and shared strings take the ids after the last sheet, so that the sheets keep rId1
    // onwards as workbook() refers to them: with 3 sheets these are rId4 and rId5.
    out.append("<Relationship Id=\"rId" + number(sheets + 1) + "\" Type=\"" + base +
               "styles\" Target=\"styles.xml\"/>");
    out.append("<Relationship Id=\"rId" + number(sheets + 2) + "\" Type=\"" + base +
               "sharedStrings\" Target=\"sharedStrings.xml\"/>");
    out.append("</Relationships>");
}

// A look's position in looks.looks() becomes its index in cellXfs, so the entries must go out in
// that order, with none skipped.
void styles(PartStream& out, const CellStyles& looks) {
    out.append(Declaration);
    out.append("<styleSheet xmlns=\"");
    out.append(MainNamespace);
    out.append("\">");
    // The same number formats and looks as the .xls writer's, by the looks' numbers.
    std::size_t custom = 0;
    // Counted with the same test as the loop below, as the count attribute comes before the
    // entries. Formats under FirstCustomFormat are known by id alone and need no code here.
    for (const CellStyles::Format& f : looks.formats())
        custom += f.id >= CellStyles::FirstCustomFormat;
    out.append("<numFmts count=\"" + number(custom) + "\">");
    for (const CellStyles::Format& f : looks.formats()) {
        if (f.id < CellStyles::FirstCustomFormat) continue;
        out.append("<numFmt numFmtId=\"" + number(f.id) + "\" formatCode=\"");
        char* p = out.room(xml::maxEscaped(std::size_t(f.code.size())));
        out.commit(xml::escapedText(p, f.code, true));
        out.append("\"/>");
    }
    out.append("</numFmts>");
    // Font 0 is the regular one and font 1 the bold one. The second is written only if some look
    // is bold, which the fontId chosen below relies on.
    out.append(looks.anyBold() ? "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"
                                 "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
                               : "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>");
    // The first two fills are reserved by the format, so both are present though every look uses
    // fill 0. The single cellStyleXfs entry is the one that xfId 0 refers to.
    out.append(
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>");
    out.append("<cellXfs count=\"" + number(looks.looks().size()) + "\">");
    for (const CellStyles::Look& look : looks.looks()) {
        // look.format is an index into formats(), not the number format id itself. A bold look
        // whose format has id 14 gets numFmtId 14, fontId 1 and both apply attributes.
        const std::uint16_t id = looks.formats()[look.format].id;
        out.append("<xf numFmtId=\"" + number(id) + "\" fontId=\"" + (look.bold ? "1" : "0") +
                   "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"");
        // Id 0 is the General format, the default, so it needs no apply attribute.
        if (id != 0) out.append(" applyNumberFormat=\"1\"");
        if (look.bold) out.append(" applyFont=\"1\"");
        out.append("/>");
    }
    out.append("</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
               "builtinId=\"0\"/></cellStyles>"
               "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>");
}

} // namespace quelvar::spreadsheet::xlsx
