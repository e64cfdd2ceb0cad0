#pragma once

#include "platform/spreadsheet/model/Cell.h"
#include "platform/spreadsheet/model/StringTable.h"

#include <QVariant>

namespace quelvar::spreadsheet {

// The longest text a cell holds, in UTF-16 code units.
constexpr qsizetype MaxCellText = 32767;

// How much of a text a cell keeps: all of it up to MaxCellText units, else MaxCellText or one less, so that
// no character is split.
qsizetype cutCellTextLength(QStringView text);

// Turns a value into a cell of the value's own kind. Integers of more than 15 significant digits, NaN,
// infinities and dates outside the serial range become text so that nothing is lost. Returns false with
// a message for values that have no cell form (lists, objects). A text longer than a cell holds is cut,
// and *cut set, when cut is given; refused otherwise.
bool toCell(const QVariant& value, StringTable& strings, Cell& cell, QString& error, bool* cut = nullptr);

// The value a cell holds, as a variant: double, bool, QString, QDate, QDateTime or QTime.
QVariant fromCell(const Cell& cell, const StringTable& strings);

// Day serial numbers of the 1900 date system, valid from 1900-03-01 to 9999-12-31.
bool dateSerial(QDate date, double& serial);
QDate dateFromSerial(double serial);

} // namespace quelvar::spreadsheet
