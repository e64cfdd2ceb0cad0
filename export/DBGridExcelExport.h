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

    // A column number from 1 as letters: A..Z, AA..ZZ, AAA.. up to XFD (16,384). Throws beyond that.
    static QString ColumnLetters(int column);
    static constexpr int MaxColumns = 16384;

protected:
    bool WriteDocument() override;
    void SaveDocument() override;
    void CloseDocument() override;

private:
    void writeRows(const automation::OleVariant& sheet, bool& ok);
    void readCutTexts();

    TOleServerClose close_ = scNewInstance;
    bool visible_ = false;
    TWordOrientation orientation_ = woPortrait;
    bool autoFit_ = false;
    automation::OleVariant excelApp_;
    bool runningInstance_ = false;
};

} // namespace quelvar::exporter
