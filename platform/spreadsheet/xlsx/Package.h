#pragma once

#include "platform/spreadsheet/model/CellStyles.h"
#include "platform/spreadsheet/model/SheetParts.h"
#include "platform/spreadsheet/xlsx/PartStream.h"

#include <QString>

#include <vector>

namespace quelvar::spreadsheet {

// The package's small fixed parts: content types, relationships, the workbook and its styles.
namespace xlsx {

void contentTypes(PartStream& out, std::size_t sheets);
void rootRelationships(PartStream& out);
// Each part's autofilter, if any, gets the workbook's hidden _xlnm._FilterDatabase name for its sheet.
void workbook(PartStream& out, const std::vector<SheetPart>& parts);
void workbookRelationships(PartStream& out, std::size_t sheets);
void styles(PartStream& out, const CellStyles& looks);

// The part name of the n-th sheet, counted from one.
std::string sheetPartName(std::size_t n);

} // namespace xlsx

} // namespace quelvar::spreadsheet
