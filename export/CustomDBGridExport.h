#pragma once

#include "platform/core/Exception.h"
#include "platform/data/TDBGridColumns.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

namespace quelvar::exporter {

// The exporter's configuration errors: no grid, or no data set behind it.
class EExportDBGridException : public core::Exception {
public:
    using core::Exception::Exception;
};

// Progress listener: the listener sets AContinue to false to stop the walk.
using TExportProgressEvent = std::function<void(QObject* Sender, quint32 Min, quint32 Max, quint32 Position,
                                                const QString& AText, bool& AContinue)>;
using TNotifyEvent = std::function<void(QObject* Sender)>;

// Whether an export's file was saved and, when not, why; and how many texts were cut to what a cell holds,
// the first in which cell ("B2").
struct ExportOutcome {
    bool saved = false;
    QString error;
    bool readFailed = false; // the error came from reading the data set, not from the file
    bool stopped = false;    // the progress listener stopped the walk; nothing was saved
    quint64 cutTexts = 0;
    QString firstCutText;
};

// What the user is told once after a save that cut texts: empty when none was cut.
QString cutTextsWarning(const ExportOutcome& outcome);

// One grid column as the export sees it.
struct TRecordColumn {
    bool Visible = false;
    bool Exportable = false;
    QString ColumnName;
    quelvar::data::TColumn* Column = nullptr;
    quelvar::data::TField* Field = nullptr;
};

// What every grid exporter shares: the grid link, the column snapshot, reading field values, progress
// with a stop flag, the error policy and the order of an export. Derived classes write the document.
class TCustomDBGridExport : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TCustomDBGridExport(QObject* owner = nullptr) : QObject(owner) {}

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption) { caption_ = caption; }
    bool UseFieldGetText() const { return useFieldGetText_; }
    void SetUseFieldGetText(bool on) { useFieldGetText_ = on; }
    // The columns of a grid (on screen or not) and, through them, its data source. Reset to none when they
    // are destroyed.
    quelvar::data::TDBGridColumns* Grid() const { return grid_; }
    void SetGrid(quelvar::data::TDBGridColumns* grid);
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    bool Silent() const { return silent_; }
    void SetSilent(bool on) { silent_ = on; }
    const TExportProgressEvent& OnProgress() const { return onProgress_; }
    void SetOnProgress(TExportProgressEvent handler) { onProgress_ = std::move(handler); }
    const TNotifyEvent& OnException() const { return onException_; }
    void SetOnException(TNotifyEvent handler) { onException_ = std::move(handler); }
    QString LastExceptionMessage() const { return lastExceptionMessage_; }
    // How many errors were recorded since this exporter was made; lets a caller see that a run failed
    // even where RunExport returns true (a failed save).
    int ExportErrorCount() const { return exportErrorCount_; }

    // Runs an export from start to end; true when the document was written and saving was attempted.
    bool RunExport();

    int ColumnCount() const { return columnCount_; }
    const QList<TRecordColumn>& RecordColumns() const { return recordColumns_; }

    static bool IsExportableField(const quelvar::data::TField* field);

    // Our own additions.
    // Runs an export to fileName and tells whether the file was saved: a failed save leaves RunExport true.
    // Raises what RunExport raises.
    ExportOutcome exportToFile(const QString& fileName);

protected:
    // Raises EExportDBGridException when there is no grid or no data set behind it.
    void requireDataSet() const;
    // How an export that began when ExportErrorCount() was errorsBefore ended; written says whether its
    // document was written and saved without an error raised.
    ExportOutcome outcomeSince(int errorsBefore, bool written) const;
    void CollectColumns();
    QVariant ReadFieldValue(quelvar::data::TField* field) const;
    virtual bool ReportProgress(quint32 Min, quint32 Max, quint32 Position, const QString& AText);
    virtual bool WriteDocument() = 0;
    virtual void SaveDocument() = 0;
    virtual void CloseDocument() = 0;
    // Call from inside a catch block: records the error, then re-raises it or tells OnException.
    void HandleExportError();
    // Our own additions.
    // The document cut count texts to what a cell holds, the first in the cell named first.
    void noteCutTexts(quint64 count, const QString& first) {
        cutTexts_ = count;
        firstCutText_ = first;
    }
    // The listener asked to stop: the document is not saved.
    void noteStopped() { stopped_ = true; }
    void clearStopped() { stopped_ = false; }
    bool wasStopped() const { return stopped_; }

private:
    QString caption_;
    bool useFieldGetText_ = false;
    QPointer<quelvar::data::TDBGridColumns> grid_;
    QString fileName_;
    bool silent_ = true;
    TExportProgressEvent onProgress_;
    TNotifyEvent onException_;
    QString lastExceptionMessage_;
    bool lastErrorFromDatabase_ = false; // the last error recorded came from the data set
    int exportErrorCount_ = 0;
    quint64 cutTexts_ = 0;
    QString firstCutText_;
    bool stopped_ = false;
    int columnCount_ = 0;
    QList<TRecordColumn> recordColumns_;
};

} // namespace quelvar::exporter
