#pragma once

#include "platform/spreadsheet/xlsx/PartStream.h"

#include <QString>

#include <vector>

namespace quelvar::spreadsheet {

// The package's small fixed parts: content types, relationships, the workbook and its styles.
namespace xlsx {

// Cell styles, by their index in styles.xml.
enum Style : int { StyleGeneral = 0, StyleDate = 1, StyleDateTime = 2, StyleTime = 3 };

void contentTypes(PartStream& out, std::size_t sheets);
void rootRelationships(PartStream& out);
void workbook(PartStream& out, const std::vector<QString>& sheetNames);
void workbookRelationships(PartStream& out, std::size_t sheets);
void styles(PartStream& out);

// The part name of the n-th sheet, counted from one.
std::string sheetPartName(std::size_t n);

} // namespace xlsx

} // namespace quelvar::spreadsheet
