#pragma once

#include "export/CustomDBGridExport.h"
#include "platform/automation/Automation.h"

namespace quelvar::exporter {

enum TOleServerClose { scNever, scNewInstance, scAlways };
enum TWordOrientation { woPortrait, woLandscape };

// Writes the grid's visible columns and every row of its data set into a new workbook of the
// spreadsheet application, driven only through late-bound calls by member name.
class TDBGridExcelExport : public TCustomDBGridExport {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TDBGridExcelExport(QObject* owner = nullptr);
    ~TDBGridExcelExport() override;

    TOleServerClose Close() const { return close_; }
    void SetClose(TOleServerClose close) { close_ = close; }
    bool Visible() const { return visible_; }
    void SetVisible(bool on) { visible_ = on; }
    TWordOrientation Orientation() const { return orientation_; }
    void SetOrientation(TWordOrientation orientation) { orientation_ = orientation; }
    bool AutoFit() const { return autoFit_; }
    void SetAutoFit(bool on) { autoFit_ = on; }
    // Whether each sheet is made ready to work in (on by default): the header bold and frozen above the
    // rows, an autofilter over header and rows, and each column's number format from its field's type.
    // Off, the sheet holds the same cells with none of that.
    bool excelReady() const { return excelReady_; }
    void setExcelReady(bool on) { excelReady_ = on; }

    // One workbook of several sheets, as a script of statements makes: each exportSheet writes the rows of
    // the grid's data set into a sheet of its own named name, after the sheets before it; saveWorkbook
    // then saves them all to fileName and lets the workbook go by Close. False when the sheet could not be
    // written; the error is recorded as RunExport records it. Raises what RunExport raises.
    bool exportSheet(const QString& name);
    // A sheet of plain rows after the others, the first row titles: for notes about the export.
    bool addTableSheet(const QString& name, const QList<QVariantList>& rows);
    ExportOutcome saveWorkbook(const QString& fileName);
    // Lets the workbook exportSheet opened go by Close, unsaved; nothing when none is open.
    void discardWorkbook();

    // A column number from 1 as letters: A..Z, AA..ZZ, AAA.. up to XFD (16,384). Throws beyond that.
    static QString ColumnLetters(int column);
    static constexpr int MaxColumns = 16384;

protected:
    bool WriteDocument() override;
    void SaveDocument() override;
    void CloseDocument() override;

private:
    // Attaches to the application or starts one, then adds a workbook; false, with the error recorded,
    // when neither works.
    bool openWorkbook();
    // Workbooks.Add, the application told first which format FileName asks for.
    void addWorkbook();
    // The first sheet of a script: a new workbook, its cut texts, stop and errors counted from here.
    bool openScriptWorkbook();
    void freezeTitleRow();
    // The sheet to fill next: the new workbook's first, else a new one after the last.
    automation::OleVariant nextSheet(const QString& name);
    void fillSheet(const automation::OleVariant& sheet, bool& ok);
    // Returns the last row written, counted from 1 (the header's is 1).
    quint32 writeRows(const automation::OleVariant& sheet, bool& ok);
    void makeReady(const automation::OleVariant& sheet, int columns, quint32 lastRow);
    void readCutTexts();

    TOleServerClose close_ = scNewInstance;
    bool visible_ = false;
    TWordOrientation orientation_ = woPortrait;
    bool autoFit_ = false;
    bool excelReady_ = true;
    int sheetsWritten_ = 0;   // sheets filled in the workbook exportSheet has open
    int errorsAtStart_ = 0;   // ExportErrorCount() when that workbook was opened
    automation::OleVariant excelApp_;
    bool runningInstance_ = false;
};

} // namespace quelvar::exporter
