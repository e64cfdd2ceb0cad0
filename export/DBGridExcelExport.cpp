#include "export/DBGridExcelExport.h"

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

// Letters then row number, written over the previous name: the text is reused for every cell, since the
// spreadsheet keeps no reference to it once the look-up returns.
void setCellName(QString& name, const QString& letters, const QString& row) {
    // Resized only when the length changes: the call is out of line and the length rarely changes.
    const qsizetype size = letters.size() + row.size();
    if (name.size() != size) name.resize(size);
    QChar* p = name.data();
    p = std::copy(letters.cbegin(), letters.cend(), p);
    std::copy(row.cbegin(), row.cend(), p);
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

bool TDBGridExcelExport::WriteDocument() {
    bool ok = true;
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
        excelApp_.get(u"WorkBooks").call(u"Add");
        const OleVariant sheet = excelApp_.get(u"ActiveWorkbook").get(u"ActiveSheet");
        sheet.get(u"PageSetup").put(u"Orientation", orientation_ == woLandscape ? 2 : 1);
        int column = 1;
        for (const TRecordColumn& entry : RecordColumns()) {
            if (!entry.Visible) continue;
            sheet.get(u"Range", {ColumnLetters(column) + QLatin1Char('1')}).put(u"Value", entry.ColumnName);
            ++column;
        }
        writeRows(sheet, ok);
        readCutTexts();
    } catch (...) {
        HandleExportError();
        ok = false;
    }
    return ok;
}

void TDBGridExcelExport::writeRows(const OleVariant& sheet, bool& ok) {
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

    try {
        dataSet->First();
        quint32 row = 1;
        quint32 count = 0;
        // One argument list for every look-up, its cell name rewritten in place through QVariant::data(): a
        // name costs no allocation, and no variant made and dropped per cell (two atomic reference counts).
        QVariantList rangeArgs{QString()};
        QString& cellName = *static_cast<QString*>(rangeArgs.first().data());
        cellName.reserve(16);
        while (!dataSet->Eof()) {
            ++row;
            const QString rowText = QString::number(row);
            int column = 0;
            for (const TRecordColumn& entry : columns) {
                if (entry.Exportable) {
                    setCellName(cellName, letters[column], rowText);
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
