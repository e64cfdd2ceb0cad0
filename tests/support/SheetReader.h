#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// A cell as an independent reader sees it: kind ("number", "text", "bool", "date", "datetime", "time")
// and value (double, QString or bool; dates as ISO text).
struct SeenCell {
    QString kind;
    QVariant value;
};

struct SeenSheet {
    QString name;
    QMap<QPair<int, int>, SeenCell> cells; // (row, column), from zero
};

// Sheets from the JSON a reader script prints: [[name, [[row, column, kind, value], ...]], ...].
QList<SeenSheet> seenSheetsFromJson(const QByteArray& json);

// Reads an .xls file with libfreexl, or an .xlsx file with openpyxl; fills error on failure.
QList<SeenSheet> readWorkbook(const QString& path, QString& error);
