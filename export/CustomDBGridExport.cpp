/*
 * Runs a grid export in a fixed order and keeps the state its result is built from. RunExport
 * checks the data set, takes a snapshot of the columns, then calls the derived class's
 * WriteDocument, SaveDocument and CloseDocument. Errors those steps pass to HandleExportError are
 * counted, and outcomeSince compares the count with one taken before the run to tell a saved file
 * from a failed save.
 */
#include "export/CustomDBGridExport.h"

#include "platform/core/ErrorMessage.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"

#include <exception>

using namespace quelvar::core;

namespace quelvar::exporter {

using namespace quelvar::data;

void TCustomDBGridExport::SetGrid(TDBGridColumns* grid) {
    grid_ = grid;
}

void TCustomDBGridExport::requireDataSet() const {
    if (!grid_) throw EExportDBGridException(QStringLiteral("No grid assigned"));
    if (!grid_->DataSource() || !grid_->DataSource()->DataSet())
        throw EExportDBGridException(QStringLiteral("Dataset or DataSource unassigned"));
}

bool TCustomDBGridExport::RunExport() {
    requireDataSet();
    CollectColumns();
    // Cut texts and the stop flag are cleared for each run, since an exporter can be reused. The
    // error count is not, so callers compare it with an earlier value.
    noteCutTexts(0, QString());
    stopped_ = false;
    const bool written = WriteDocument();
    if (written) SaveDocument();
    // Also reached when WriteDocument returned false, so an unsaved document is let go too.
    CloseDocument();
    return written;
}

ExportOutcome TCustomDBGridExport::outcomeSince(int errorsBefore, bool written) const {
    ExportOutcome outcome;
    // With 2 errors before the run, a failed save makes it 3: saved is false although written is
    // true.
    outcome.saved = written && exportErrorCount_ == errorsBefore;
    if (!outcome.saved) {
        outcome.error = lastExceptionMessage_;
        // The flag may date from an earlier run, so it counts only when this run added an error.
        outcome.readFailed = exportErrorCount_ != errorsBefore && lastErrorFromDatabase_;
    }
    outcome.stopped = stopped_;
    outcome.cutTexts = cutTexts_;
    outcome.firstCutText = firstCutText_;
    return outcome;
}

ExportOutcome TCustomDBGridExport::exportToFile(const QString& fileName) {
    SetFileName(fileName);
    const int errorsBefore = exportErrorCount_;
    const bool written = RunExport();
    return outcomeSince(errorsBefore, written);
}

QString cutTextsWarning(const ExportOutcome& outcome) {
    if (!outcome.saved || outcome.cutTexts == 0) return QString();
    if (outcome.cutTexts == 1)
        return QStringLiteral("Um texto maior que os 32.767 caracteres que cabem numa célula foi cortado, na "
                              "célula %1.")
            .arg(outcome.firstCutText);
    return QStringLiteral(
               "%1 textos maiores que os 32.767 caracteres que cabem numa célula foram cortados; o "
               "primeiro, na célula %2.")
        .arg(outcome.cutTexts)
        .arg(outcome.firstCutText);
}

void TCustomDBGridExport::CollectColumns() {
    const TDBGridColumns& columns = *grid_;
    columnCount_ = columns.Count();
    recordColumns_.clear();
    recordColumns_.reserve(columnCount_);
    for (int i = 0; i < columnCount_; ++i) {
        TColumn* column = columns.Items(i);
        TRecordColumn entry;
        entry.Column = column;
        entry.Visible = column->Visible();
        entry.ColumnName = column->TitleCaption();
        entry.Field = column->Field();
        // The null test must come before IsExportableField, which dereferences the field. A
        // visible column that fails here stays in the list, so writers have to check both flags.
        entry.Exportable = entry.Visible && entry.Field && IsExportableField(entry.Field);
        recordColumns_.append(entry);
    }
}

bool TCustomDBGridExport::IsExportableField(const TField* field) {
    switch (field->DataType()) {
    case ftUnknown:
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftCursor:
    case ftADT:
    case ftArray:
    case ftReference:
    case ftDataSet:
    case ftOraBlob:
    case ftOraClob:
    case ftVariant:
    case ftInterface:
    case ftIDispatch:
    case ftGuid:
        return false;
    // A type missing from the list above is exported.
    default:
        return true;
    }
}

QVariant TCustomDBGridExport::ReadFieldValue(TField* field) const {
    if (useFieldGetText_ && field->hasOnGetText()) {
        QString text;
        // What the handler leaves in text is exported as a string, even for a numeric field.
        field->OnGetText()(field, text, true);
        return text;
    }
    return field->Value();
}

bool TCustomDBGridExport::ReportProgress(quint32 Min, quint32 Max, quint32 Position, const QString& AText) {
    bool keepGoing = true;
    // No listener, or one that leaves the flag alone, means carry on.
    if (onProgress_) onProgress_(this, Min, Max, Position, AText, keepGoing);
    return keepGoing;
}

namespace {
bool isDatabaseError(const std::exception_ptr& error) {
    try {
        // An exception_ptr does not expose its type, so the error is thrown again and sorted by
        // the clause that catches it.
        std::rethrow_exception(error);
    } catch (const EDatabaseError&) {
        return true;
    } catch (...) {
        return false;
    }
}
} // namespace

void TCustomDBGridExport::HandleExportError() {
    const std::exception_ptr current = std::current_exception();
    if (!current) return;
    ++exportErrorCount_;
    // An error that carries no message leaves the last one standing.
    const QString message = currentErrorMessage();
    if (!message.isNull()) {
        lastExceptionMessage_ = message;
        lastErrorFromDatabase_ = isDatabaseError(current);
    }
    // Recorded before this point, so a re-raised error is counted too; OnException is told only in
    // silent mode.
    if (!silent_) std::rethrow_exception(current);
    if (onException_) onException_(this);
}

} // namespace quelvar::exporter
