#include "platform/spreadsheet/xlsx/Package.h"

#include "platform/spreadsheet/xlsx/XmlText.h"

namespace quelvar::spreadsheet::xlsx {

namespace {

constexpr std::string_view Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view MainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view RelationshipNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string number(std::size_t n) {
    char buf[24];
    return std::string(buf, xml::unsignedNumber(buf, n));
}

} // namespace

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

void workbook(PartStream& out, const std::vector<QString>& sheetNames) {
    out.append(Declaration);
    out.append("<workbook xmlns=\"");
    out.append(MainNamespace);
    out.append("\" xmlns:r=\"");
    out.append(RelationshipNamespace);
    out.append("\"><bookViews><workbookView activeTab=\"0\"/></bookViews><sheets>");
    for (std::size_t i = 0; i < sheetNames.size(); ++i) {
        const std::string n = number(i + 1);
        out.append("<sheet name=\"");
        char* p = out.room(xml::maxEscaped(std::size_t(sheetNames[i].size())));
        out.commit(xml::escapedText(p, sheetNames[i], true));
        out.append("\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>");
    }
    out.append("</sheets></workbook>");
}

void workbookRelationships(PartStream& out, std::size_t sheets) {
    out.append(Declaration);
    out.append("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
    const std::string base = std::string(RelationshipNamespace) + "/";
    for (std::size_t n = 1; n <= sheets; ++n)
        out.append("<Relationship Id=\"rId" + number(n) + "\" Type=\"" + base +
                   "worksheet\" Target=\"worksheets/sheet" + number(n) + ".xml\"/>");
    out.append("<Relationship Id=\"rId" + number(sheets + 1) + "\" Type=\"" + base +
               "styles\" Target=\"styles.xml\"/>");
    out.append("<Relationship Id=\"rId" + number(sheets + 2) + "\" Type=\"" + base +
               "sharedStrings\" Target=\"sharedStrings.xml\"/>");
    out.append("</Relationships>");
}

void styles(PartStream& out) {
    out.append(Declaration);
    out.append("<styleSheet xmlns=\"");
    out.append(MainNamespace);
    // The same number formats as the .xls writer's, in the order of the Style indexes.
    out.append(
        "\"><numFmts count=\"3\">"
        "<numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy hh:mm:ss\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"hh:mm:ss\"/></numFmts>"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
        "borderId=\"0\"/></cellStyleXfs>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
        "<xf numFmtId=\"164\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"165\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"166\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
        "builtinId=\"0\"/></cellStyles>"
        "<dxfs count=\"0\"/><tableStyles count=\"0\"/></styleSheet>");
}

} // namespace quelvar::spreadsheet::xlsx
