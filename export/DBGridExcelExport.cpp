#include "export/DBGridExcelExport.h"

#include "export/FieldNumberFormat.h"

#include "platform/data/TDBGridColumns.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"

#include <QScopeGuard>

#include <algorithm>

using namespace quelvar::automation;

namespace quelvar::exporter {

using namespace quelvar::data;

namespace {
const QString ProgId = QStringLiteral("Excel.Application");
// The application's numbers for the two file formats (DefaultSaveFormat).
constexpr int xlOpenXMLWorkbook = 51;
constexpr int xlExcel8 = 56;

// Letters then row number, written over the previous name: the text is reused for every cell, since the
// spreadsheet keeps no reference to it once the look-up returns. Within a row, a column whose letters are as
// long as the last one's only puts its letters: two calls to copy a few characters cost more than the rest.
void setCellName(QString& name, const QString& letters, const QString& row, bool sameRow) {
    const qsizetype size = letters.size() + row.size();
    QChar* p;
    if (!sameRow || name.size() != size) {
        // Resized only when the length changes: the call is out of line and the length rarely changes.
        if (name.size() != size) name.resize(size);
        p = name.data();
        std::copy(row.cbegin(), row.cend(), p + letters.size());
    } else {
        p = name.data();
    }
    // A sheet's columns end at XFD: three letters at most.
    Q_ASSERT(letters.size() >= 1 && letters.size() <= 3);
    const QChar* l = letters.constData();
    p[0] = l[0];
    if (letters.size() > 1) p[1] = l[1];
    if (letters.size() > 2) p[2] = l[2];
}

// The next number in decimal, in place: rows go one by one, and formatting each anew cost more than
// the rest of its first cell's name.
void countUp(QString& digits) {
    QChar* d = digits.data();
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (d[i] != u'9') {
            d[i] = QChar(char16_t(d[i].unicode() + 1));
            return;
        }
        d[i] = u'0';
    }
    digits.prepend(u'1');
}
} // namespace

TDBGridExcelExport::TDBGridExcelExport(QObject* owner) : TCustomDBGridExport(owner) {
    SetCaption(QStringLiteral("Exporting to MS Excel..."));
}

TDBGridExcelExport::~TDBGridExcelExport() {
    // No error may leave a destructor; what CloseDocument could not release is dropped.
    try {
        CloseDocument();
    } catch (...) {
    }
}

QString TDBGridExcelExport::ColumnLetters(int column) {
    if (column < 1 || column > MaxColumns)
        throw EOleError(QStringLiteral("A coluna %1 está fora do limite da planilha (1 a %2)").arg(column).arg(MaxColumns));
    QString letters;
    for (int n = column; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

bool TDBGridExcelExport::openWorkbook() {
    runningInstance_ = true;
    try {
        excelApp_ = GetActiveOleObject(ProgId);
    } catch (...) {
        runningInstance_ = false;
        try {
            excelApp_ = CreateOleObject(ProgId);
        } catch (...) {
            excelApp_.clear();
            HandleExportError();
        }
    }
    if (excelApp_.isEmpty()) return false;
    try {
        if (!runningInstance_) excelApp_.put(u"Visible", visible_);
        addWorkbook();
    } catch (...) {
        HandleExportError();
        return false;
    }
    return true;
}

void TDBGridExcelExport::addWorkbook() {
    // The workbook encodes its rows for the format they will be saved in as they are written, so it is told
    // that format first; a running instance gets its own setting back. An application without the member
    // only misses that head start.
    const OleVariant workbooks = excelApp_.get(u"WorkBooks");
    QVariant before;
    bool told = false;
    if (!FileName().isEmpty()) {
        try {
            if (runningInstance_) before = excelApp_.get(u"DefaultSaveFormat").value();
            excelApp_.put(u"DefaultSaveFormat",
                          FileName().endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive) ? xlOpenXMLWorkbook
                                                                                           : xlExcel8);
            told = true;
        } catch (...) {
        }
    }
    workbooks.call(u"Add");
    if (told && before.isValid()) {
        try {
            excelApp_.put(u"DefaultSaveFormat", before);
        } catch (...) {
        }
    }
}

bool TDBGridExcelExport::WriteDocument() {
    bool ok = true;
    if (!openWorkbook()) return false;
    try {
        fillSheet(excelApp_.get(u"ActiveWorkbook").get(u"ActiveSheet"), ok);
        readCutTexts();
    } catch (...) {
        HandleExportError();
        ok = false;
    }
    return ok;
}

void TDBGridExcelExport::fillSheet(const OleVariant& sheet, bool& ok) {
    sheet.get(u"PageSetup").put(u"Orientation", orientation_ == woLandscape ? 2 : 1);
    int column = 1;
    for (const TRecordColumn& entry : RecordColumns()) {
        if (!entry.Visible) continue;
        sheet.get(u"Range", {ColumnLetters(column) + QLatin1Char('1')}).put(u"Value", entry.ColumnName);
        ++column;
    }
    const int columns = column - 1;
    if (excelReady_ && columns > 0) {
        // Formats go to whole columns, once each, so that no cell costs more than it did.
        column = 1;
        for (const TRecordColumn& entry : RecordColumns()) {
            if (!entry.Visible) continue;
            const QString format = entry.Exportable ? fieldNumberFormat(*entry.Field) : QString();
            if (!format.isEmpty()) {
                const QString letters = ColumnLetters(column);
                sheet.get(u"Range", {letters + QLatin1Char(':') + letters}).put(u"NumberFormat", format);
            }
            ++column;
        }
        sheet.get(u"Range", {QStringLiteral("A1:") + ColumnLetters(columns) + QLatin1Char('1')})
            .get(u"Font")
            .put(u"Bold", true);
    }
    const quint32 lastRow = writeRows(sheet, ok);
    if (excelReady_) makeReady(sheet, columns, lastRow);
}

void TDBGridExcelExport::makeReady(const OleVariant& sheet, int columns, quint32 lastRow) {
    if (columns > 0)
        sheet.get(u"Range", {QStringLiteral("A1:") + ColumnLetters(columns) + QString::number(lastRow)})
            .call(u"AutoFilter");
    freezeTitleRow();
}

void TDBGridExcelExport::freezeTitleRow() {
    // The titles stay in view while the rows scroll.
    const OleVariant window = excelApp_.get(u"ActiveWindow");
    window.put(u"SplitColumn", 0);
    window.put(u"SplitRow", 1);
    window.put(u"FreezePanes", true);
}

bool TDBGridExcelExport::openScriptWorkbook() {
    noteCutTexts(0, QString());
    clearStopped();
    errorsAtStart_ = ExportErrorCount();
    return openWorkbook();
}

OleVariant TDBGridExcelExport::nextSheet(const QString& name) {
    const OleVariant book = excelApp_.get(u"ActiveWorkbook");
    OleVariant sheet;
    if (sheetsWritten_ == 0) {
        sheet = book.get(u"ActiveSheet");
    } else {
        const OleVariant sheets = book.get(u"Worksheets");
        const OleVariant last = sheets.call(u"Item", {sheets.get(u"Count").value()});
        sheet = sheets.call(u"Add", {QVariant(), last.value()});
    }
    sheet.put(u"Name", name);
    ++sheetsWritten_;
    return sheet;
}

bool TDBGridExcelExport::exportSheet(const QString& name) {
    requireDataSet();
    CollectColumns();
    if (sheetsWritten_ == 0 && !openScriptWorkbook()) return false;
    bool ok = true;
    try {
        fillSheet(nextSheet(name), ok);
        readCutTexts();
    } catch (...) {
        HandleExportError();
        ok = false;
    }
    return ok;
}

bool TDBGridExcelExport::addTableSheet(const QString& name, const QList<QVariantList>& rows) {
    if (sheetsWritten_ == 0 && !openScriptWorkbook()) return false;
    try {
        const OleVariant sheet = nextSheet(name);
        int columns = 0;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            columns = std::max(columns, int(rows[r].size()));
            for (qsizetype c = 0; c < rows[r].size(); ++c)
                if (!rows[r][c].isNull())
                    sheet.get(u"Range", {ColumnLetters(int(c) + 1) + QString::number(r + 1)})
                        .put(u"Value", rows[r][c]);
        }
        if (columns > 0 && excelReady_) {
            sheet.get(u"Range", {QStringLiteral("A1:") + ColumnLetters(columns) + QLatin1Char('1')})
                .get(u"Font")
                .put(u"Bold", true);
            freezeTitleRow();
        }
        if (autoFit_) sheet.get(u"Columns").call(u"AutoFit");
        readCutTexts();
    } catch (...) {
        HandleExportError();
        return false;
    }
    return true;
}

void TDBGridExcelExport::discardWorkbook() {
    if (sheetsWritten_ == 0) return;
    sheetsWritten_ = 0;
    CloseDocument();
}

ExportOutcome TDBGridExcelExport::saveWorkbook(const QString& fileName) {
    SetFileName(fileName);
    // A script stopped part-way is not worth a file, as a single statement is not.
    const bool written = sheetsWritten_ > 0 && ExportErrorCount() == errorsAtStart_ && !wasStopped();
    if (written) SaveDocument();
    sheetsWritten_ = 0;
    CloseDocument();
    return outcomeSince(errorsAtStart_, written);
}

quint32 TDBGridExcelExport::writeRows(const OleVariant& sheet, bool& ok) {
    TDataSet* dataSet = Grid()->DataSource()->DataSet();
    // A forward-only data set does not read ahead to count: Max is then 0 until the walk ends.
    const qint64 known = dataSet->RecordCount();
    quint32 total = known < 0 ? 0 : quint32(known);
    ReportProgress(0, total, 0, Caption());

    // Letters per column once, not per cell.
    const QList<TRecordColumn>& columns = RecordColumns();
    QStringList letters;
    int visibleCount = 0;
    for (const TRecordColumn& entry : columns)
        if (entry.Visible) ++visibleCount;
    for (int c = 1; c <= visibleCount; ++c) letters << ColumnLetters(c);

    dataSet->DisableControls();
    TBookmark bookmark = dataSet->GetBookmark();
    // Run even when the walk fails: back to the remembered row; the bookmark goes and controls come back
    // on whether or not that works.
    auto restore = [&] {
        const auto release = qScopeGuard([&] {
            dataSet->FreeBookmark(bookmark);
            dataSet->EnableControls();
        });
        try {
            if (dataSet->BookmarkValid(bookmark)) dataSet->GotoBookmark(bookmark);
        } catch (...) {
            HandleExportError();
        }
    };

    quint32 row = 1;
    try {
        dataSet->First();
        quint32 count = 0;
        // One argument list for every look-up, its cell name rewritten in place through QVariant::data(): a
        // name costs no allocation, and no variant made and dropped per cell (two atomic reference counts).
        QVariantList rangeArgs{QString()};
        QString& cellName = *static_cast<QString*>(rangeArgs.first().data());
        cellName.reserve(16);
        QString rowText = QString::number(row);
        while (!dataSet->Eof()) {
            ++row;
            countUp(rowText);
            int column = 0;
            bool sameRow = false;
            for (const TRecordColumn& entry : columns) {
                if (entry.Exportable) {
                    setCellName(cellName, letters[column], rowText, sameRow);
                    sameRow = true;
                    const OleVariant cell = sheet.get(u"Range", rangeArgs);
                    try {
                        cell.put(u"Value", ReadFieldValue(entry.Field));
                    } catch (...) {
                        ok = false;
                        HandleExportError();
                    }
                }
                if (entry.Visible) ++column;
            }
            dataSet->Next();
            ++count;
            // Stopped by the listener: the rest is not read, and a part of the rows is not worth a file.
            if (!ReportProgress(0, total, count, Caption())) {
                ok = false;
                noteStopped();
                break;
            }
        }
        if (known < 0) total = count;
        if (autoFit_) {
            try {
                sheet.get(u"Columns").call(u"AutoFit");
            } catch (...) {
            }
            ReportProgress(0, total, total, Caption());
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return row;
}

void TDBGridExcelExport::readCutTexts() {
    // Our spreadsheet cuts a text longer than a cell holds and counts it; one that does not count them
    // has nothing to tell.
    try {
        const OleVariant book = excelApp_.get(u"ActiveWorkbook");
        const quint64 count = book.get(u"cutTexts").value().toULongLong();
        if (count > 0) noteCutTexts(count, book.get(u"firstCutText").value().toString());
    } catch (...) {
    }
}

void TDBGridExcelExport::SaveDocument() {
    if (excelApp_.isEmpty()) return;
    try {
        excelApp_.get(u"ActiveWorkbook").call(u"SaveAs", {FileName()});
    } catch (...) {
        HandleExportError();
    }
}

void TDBGridExcelExport::CloseDocument() {
    if (excelApp_.isEmpty()) return;
    if (close_ == scNever) {
        excelApp_.put(u"Visible", true);
        return;
    }
    try {
        excelApp_.get(u"ActiveWorkbook").put(u"Saved", true);
        if (close_ == scAlways || !runningInstance_) {
            excelApp_.get(u"ActiveWorkbook").call(u"Close");
            excelApp_.call(u"Quit");
        }
        excelApp_.clear();
    } catch (...) {
        HandleExportError();
    }
}

} // namespace quelvar::exporter
