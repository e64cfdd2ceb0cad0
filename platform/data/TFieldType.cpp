/*
 * Gives field types their printable names and sorts them into an integer group and a wider numeric
 * one, with no state beyond a constant table; the numeric test falls back on the integer one.
 */
#include "platform/data/TFieldType.h"

namespace quelvar::data {

const char* fieldTypeName(TFieldType type) {
    static const char* const names[] = {
        "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
        "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
        "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
        "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
        "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
        "ftTimeStamp",  "ftFMTBcd",
    };
    // The table is indexed by enumerator, so its order must follow the enum's. This catches a
    // missing or extra name, but not two names swapped.
    static_assert(sizeof(names) / sizeof(names[0]) == ftFMTBcd + 1);
    // A number cast from outside the enum reads as ftUnknown instead of indexing past the table.
    return type >= ftUnknown && type <= ftFMTBcd ? names[type] : "ftUnknown";
}

bool isIntegerFieldType(TFieldType type) {
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

bool isNumericFieldType(TFieldType type) {
    switch (type) {
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        return true;
    default:
        return isIntegerFieldType(type);
    }
}

} // namespace quelvar::data
