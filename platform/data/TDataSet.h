#pragma once

#include "platform/data/RowSource.h"
#include "platform/data/RowStore.h"
#include "platform/data/StatementRunner.h"
#include "platform/data/TField.h"

#include <QList>
#include <QObject>
#include <cstdint>
#include <memory>
#include <vector>

namespace quelvar::data {

// A remembered row of a data set. It stays valid while the result it was taken from is open.
struct TBookmark {
    quint64 result = 0;
    qint64 row = -1;
    bool isNull() const { return row < 0; }
};

// A read-only result that can be walked both ways. Rows are read from the engine only when asked for (by
// moving on, by the grid scrolling, by Last or RecordCount) and kept in a compact store.
class TDataSet : public QObject {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TDataSet(QObject* owner = nullptr);
    ~TDataSet() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // Runs the statement and keeps its result; reads only the first row. Throws EDatabaseError.
    void Open();
    // No effect when closed. The fields are deleted.
    void Close();
    bool Active() const { return active_; }
    void SetActive(bool active) { active ? Open() : Close(); }

    int FieldCount() const { return int(fields_.size()); }
    TField* Fields(int index) const { return fields_.value(index); }
    // Throws EDatabaseError when the data set has no field of that name (case is ignored).
    TField* FieldByName(const QString& fieldName) const;
    TField* FindField(const QString& fieldName) const;

    void First();
    // Past the last row Eof becomes true and the current row stays the last one.
    void Next();
    void Prior();
    // Reads every remaining row; Eof is then true.
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const;
    // Reads every remaining row to count them; -1 on a unidirectional data set that has not read them all.
    qint64 RecordCount() const;
    // The current row counted from 1; 0 with no row.
    qint64 RecNo() const { return current_ < 0 ? 0 : passed_ + current_ + 1; }

    // A unidirectional data set moves forward only and keeps no row behind the current one, so walking a
    // result of any size takes the memory of a few rows. Set before Open. First, Prior and bookmarks then
    // reach only the rows still held (an earlier one raises EDatabaseError), and RecordCount does not read
    // ahead to count.
    bool IsUniDirectional() const { return uniDirectional_; }
    void SetUniDirectional(bool uniDirectional) { uniDirectional_ = uniDirectional; }
    void SetRecNo(qint64 recNo);

    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark& bookmark) const;
    // Throws EDatabaseError for a bookmark that is not valid.
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) const { bookmark = TBookmark(); }

    // Nested: the attached grid neither repaints nor follows the current row until the last EnableControls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Our own additions.
    // For the grid: the rows read so far, and reading on without moving the current row.
    qint64 fetchedCount() const { return reading_ ? heldBeforeReading_ : store_.rowCount(); }
    bool fetchedAll() const { return !source_; }
    // Reads until count rows are held or the result ends; returns the rows held. Throws EDatabaseError.
    // Asked again while rows are being read (a repaint from the wait), reads nothing.
    qint64 fetchUpTo(qint64 count) const;
    // True while rows are read beside the caller: no row can be looked at until they are in.
    bool reading() const { return reading_; }
    // A field's display text at a row that has been read, without moving the current row.
    QString displayTextAt(qint64 row, const TField* field) const;
    QVariant valueAt(qint64 row, const TField* field) const;
    std::size_t storeBytes() const { return store_.bytesUsed(); }

signals:
    void activeChanged(bool active);
    // The current row moved; not sent while controls are disabled.
    void recordChanged();
    // Sent when the first DisableControls and the last EnableControls take effect.
    void controlsEnabledChanged(bool enabled);

protected:
    // Runs the statement; returns its result, or nullptr when it yields no rows (it has still been run).
    virtual std::unique_ptr<RowSource> OpenCursor() = 0;
    // The result is gone, after a close or a failed opening.
    virtual void CursorClosed() {}
    // The engine's cancel for reading rows of the result, when rows are read beside the caller.
    virtual std::unique_ptr<EngineCancel> CursorCancel(const RowSource&) { return nullptr; }

private:
    friend class TField;
    QVariant readValue(int column, TFieldType type) const;
    bool readIsNull(int column) const;
    const char* cell(qint64 row, int column) const;
    qint64 readRow() const { return readRow_ >= 0 ? readRow_ : current_; }
    bool fetchOne() const;
    // Reads up to count rows, beside the caller stopping past maxBytes of them; false once the result has
    // ended.
    bool fetchRows(qint64 count, std::size_t maxBytes = SIZE_MAX) const;
    // The result has ended, failed or been stopped.
    void endResult() const;
    void moveTo(qint64 row, bool bof, bool eof);
    void releaseResult();
    // Unidirectional: drops the rows behind the current one once enough are held.
    void dropPassedRows();
    // Unidirectional, beside the caller: the next batch is read on a thread of its own while the caller
    // walks the rows held, and joins them when they run out (or another read needs the source).
    struct ReadAhead;
    void startReadAhead() const;
    // Waits for the batch read ahead and appends it to the rows held; false once the result has ended.
    bool joinReadAhead() const;
    // Stops the batch read ahead through the engine's cancel, when it still reads, and forgets it.
    void stopReadAhead() const;
    bool readingAhead() const;
    [[noreturn]] void throwBackwards() const;

    mutable std::unique_ptr<RowSource> source_;
    mutable RowStore store_;
    mutable QList<ColumnInfo> lastColumns_;
    QList<TField*> fields_;
    bool active_ = false;
    qint64 current_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    int disableCount_ = 0;
    bool uniDirectional_ = false;
    qint64 passed_ = 0; // rows dropped before the first held one
    quint64 result_ = 0;
    mutable qint64 readRow_ = -1;
    mutable qint64 cachedRow_ = -1;
    mutable std::vector<const char*> cachedCells_;
    mutable std::vector<QString> textBuffers_; // one per column, see fieldValue
    mutable bool reading_ = false;
    mutable qint64 heldBeforeReading_ = 0;
    mutable std::unique_ptr<ReadAhead> ahead_;
};

} // namespace quelvar::data
