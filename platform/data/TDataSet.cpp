#include "platform/data/TDataSet.h"

#include "platform/core/Exception.h"
#include "platform/core/HelperThread.h"
#include "platform/data/FieldValues.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <thread>

using namespace quelvar::core;

namespace quelvar::data {

namespace {
// Rows one read beside the caller brings at most, and a forward-only set holds before it drops them.
constexpr std::size_t MaxBatchBytes = 8u << 20;
// Beside the caller every read is a hand-over to another thread: rows then come a batch at a time, large
// enough that the hand-over costs nothing beside the rows. A batch of long rows ends early, at MaxBatchBytes.
constexpr qint64 Batch = 16384;

// Restores the row that fields read, after reading another one for the grid.
class ReadRowScope {
public:
    ReadRowScope(qint64& slot, qint64 row) : slot_(slot), saved_(slot) { slot_ = row; }
    ~ReadRowScope() { slot_ = saved_; }

private:
    qint64& slot_;
    qint64 saved_;
};
} // namespace

struct TDataSet::ReadAhead {
    RowStore store;
    std::thread thread;
    std::unique_ptr<EngineCancel> cancel;
    bool fetched = true; // false once the result has ended
    std::exception_ptr error;
    std::atomic<bool> finished{false};
};

TDataSet::TDataSet(QObject* owner) : QObject(owner) {}

TDataSet::~TDataSet() {
    // A subclass has closed already; this covers a data set destroyed through the base.
    if (active_) {
        active_ = false;
        releaseResult();
    }
}

void TDataSet::Open() {
    if (active_) return;
    std::unique_ptr<RowSource> source = OpenCursor();
    if (!source) throw EDatabaseError(QStringLiteral("Erro ao criar handle do cursor"));
    source_ = std::move(source);
    try {
        fetchOne();
    } catch (...) {
        releaseResult();
        throw;
    }
    const QList<ColumnInfo> columns = source_ ? source_->columns() : QList<ColumnInfo>();
    // The source is gone when the result was empty: the types came from the statement before that.
    const QList<ColumnInfo>& described = columns.isEmpty() ? lastColumns_ : columns;
    for (int i = 0; i < described.size(); ++i)
        fields_.append(
            new TField(this, i, described[i].name, described[i].type, described[i].size, described[i].scale));
    active_ = true;
    ++result_;
    moveTo(store_.rowCount() ? 0 : -1, true, store_.rowCount() == 0);
    emit activeChanged(true);
}

void TDataSet::Close() {
    if (!active_) return;
    // The window holds every command off while rows are read; closing under the reading thread would crash.
    if (reading_) throw EDatabaseError(QStringLiteral("Aguarde o fim do comando em execução"));
    active_ = false;
    emit activeChanged(false);
    releaseResult();
}

void TDataSet::releaseResult() {
    stopReadAhead();
    qDeleteAll(fields_);
    fields_.clear();
    source_.reset();
    store_.clear();
    lastColumns_.clear();
    current_ = -1;
    passed_ = 0;
    bof_ = eof_ = true;
    cachedRow_ = -1;
    cachedCells_.clear();
    textBuffers_.clear();
    ++result_;
    CursorClosed();
}

bool TDataSet::fetchOne() const {
    return fetchRows(1);
}

bool TDataSet::fetchRows(qint64 count, std::size_t maxBytes) const {
    if (!source_ || reading_) return false;
    if (readingAhead()) {
        // The source is the reading thread's until its batch is in.
        const qint64 before = store_.rowCount();
        if (!joinReadAhead()) return false;
        count -= store_.rowCount() - before;
        if (count <= 0) return true;
    }
    StatementRunner& runner = StatementRunner::instance();
    bool fetched = true;
    bool stopped = false;
    try {
        if (!runner.beside()) {
            for (qint64 i = 0; i < count && fetched; ++i)
                fetched = source_->fetch(store_);
        } else {
            // Only the reading thread touches the store until it is done.
            RowSource& source = *source_;
            const std::unique_ptr<EngineCancel> cancel =
                const_cast<TDataSet*>(this)->CursorCancel(source);
            heldBeforeReading_ = store_.rowCount();
            reading_ = true;
            cachedRow_ = -1;
            const auto done = qScopeGuard([this] { reading_ = false; });
            const std::size_t bytesBefore = store_.bytesUsed();
            runner.run(cancel.get(), [&] {
                for (qint64 i = 0; i < count && fetched && store_.bytesUsed() - bytesBefore < maxBytes; ++i)
                    fetched = source.fetch(store_);
            });
            stopped = runner.cancelRequested();
        }
    } catch (...) {
        store_.abandonRow();
        endResult();
        throw;
    }
    if (stopped) {
        // Asked to stop as the reading ended: the rows read stay, the result goes.
        endResult();
        throw ECancelled();
    }
    if (!fetched) endResult();
    return fetched;
}

void TDataSet::endResult() const {
    // The statement is released at once, freeing the engine's cursor; its columns stay for the fields.
    lastColumns_ = source_->columns();
    source_.reset();
}

bool TDataSet::readingAhead() const {
    return ahead_ && ahead_->thread.joinable();
}

void TDataSet::startReadAhead() const {
    if (!ahead_) ahead_ = std::make_unique<ReadAhead>();
    ReadAhead& a = *ahead_;
    a.store.continueAfter(store_);
    a.fetched = true;
    a.error = nullptr;
    a.finished.store(false);
    a.cancel = const_cast<TDataSet*>(this)->CursorCancel(*source_);
    RowSource* source = source_.get();
    a.thread = core::helperThread([&a, source] {
        try {
            for (qint64 i = 0; i < Batch && a.fetched && a.store.bytesUsed() < MaxBatchBytes; ++i)
                a.fetched = source->fetch(a.store);
        } catch (...) {
            a.store.abandonRow();
            a.error = std::current_exception();
        }
        a.finished.store(true);
    });
}

bool TDataSet::joinReadAhead() const {
    ReadAhead& a = *ahead_;
    StatementRunner& runner = StatementRunner::instance();
    {
        // Waited for as any read is: the caller's loop runs meanwhile, and a cancel reaches the engine.
        heldBeforeReading_ = store_.rowCount();
        reading_ = true;
        const auto done = qScopeGuard([this] { reading_ = false; });
        runner.run(a.cancel.get(), [&a] { a.thread.join(); });
    }
    const bool stopped = runner.cancelRequested();
    const std::exception_ptr error = a.error;
    if (error || stopped || !a.fetched) {
        if (!error && !stopped) store_.append(a.store);
        ahead_.reset();
        endResult();
        if (stopped) throw ECancelled();
        if (error) std::rethrow_exception(error);
        return false;
    }
    a.cancel.reset();
    store_.append(a.store);
    cachedRow_ = -1;
    return true;
}

void TDataSet::stopReadAhead() const {
    if (!ahead_) return;
    if (ahead_->thread.joinable()) {
        // Its rows are not wanted: a batch that is still being read is stopped where the engine can.
        if (!ahead_->finished.load() && ahead_->cancel) ahead_->cancel->cancel();
        ahead_->thread.join();
    }
    ahead_.reset();
}

qint64 TDataSet::fetchUpTo(qint64 count) const {
    if (reading_) return heldBeforeReading_;
    if (store_.rowCount() < count) fetchRows(count - store_.rowCount());
    return store_.rowCount();
}

TField* TDataSet::FindField(const QString& fieldName) const {
    for (TField* field : fields_)
        if (field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return field;
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& fieldName) const {
    if (TField* field = FindField(fieldName)) return field;
    const QString prefix = Name().isEmpty() ? QString() : Name() + QStringLiteral(": ");
    throw EDatabaseError(prefix + QStringLiteral("Campo '%1' não encontrado").arg(fieldName));
}

void TDataSet::moveTo(qint64 row, bool bof, bool eof) {
    const bool changed = row != current_ || bof != bof_ || eof != eof_;
    current_ = row;
    bof_ = bof;
    eof_ = eof;
    if (changed && active_ && disableCount_ == 0) emit recordChanged();
}

void TDataSet::throwBackwards() const {
    throw EDatabaseError(QStringLiteral("Operação não permitida em um conjunto de dados unidirecional"));
}

void TDataSet::dropPassedRows() {
    // Rows go in batches: dropping them is a copy of the current row, cheap once per thousand.
    constexpr qint64 HeldRows = 1024;
    if (!uniDirectional_ || current_ + 1 < store_.rowCount()) return;
    if (store_.rowCount() < HeldRows && store_.bytesUsed() < MaxBatchBytes) return;
    store_.keepLastRowOnly();
    passed_ += current_;
    current_ = 0;
    cachedRow_ = -1;
}

void TDataSet::First() {
    if (!active_) return;
    if (passed_ > 0) throwBackwards();
    moveTo(store_.rowCount() ? 0 : -1, true, store_.rowCount() == 0);
}

void TDataSet::Next() {
    if (!active_ || eof_) return;
    dropPassedRows();
    const bool beside = StatementRunner::instance().beside();
    if (current_ + 1 >= store_.rowCount() && source_ && !reading_) {
        if (uniDirectional_ && beside) {
            // The next batch is read while the caller walks this one: a forward walk needs nothing else.
            if (!readingAhead()) startReadAhead();
            if (joinReadAhead()) startReadAhead();
        } else {
            fetchRows(beside ? Batch : 1, MaxBatchBytes);
        }
    }
    if (current_ + 1 < store_.rowCount())
        moveTo(current_ + 1, false, false);
    else
        moveTo(current_, false, true);
}

void TDataSet::Prior() {
    if (!active_ || bof_) return;
    if (current_ > 0)
        moveTo(current_ - 1, false, false);
    else if (passed_ > 0)
        throwBackwards();
    else
        moveTo(current_, true, false);
}

void TDataSet::Last() {
    if (!active_) return;
    if (uniDirectional_) {
        // Read through, not kept: the last row ends current with Eof set.
        while (!eof_)
            Next();
        return;
    }
    fetchUpTo(std::numeric_limits<qint64>::max());
    const qint64 count = store_.rowCount();
    moveTo(count - 1, count == 0, true);
}

bool TDataSet::IsEmpty() const {
    return !active_ || fetchUpTo(1) == 0;
}

qint64 TDataSet::RecordCount() const {
    if (!active_) return 0;
    if (uniDirectional_) return source_ ? -1 : passed_ + store_.rowCount();
    return fetchUpTo(std::numeric_limits<qint64>::max());
}

void TDataSet::SetRecNo(qint64 recNo) {
    if (!active_ || recNo < 1) return;
    if (uniDirectional_) {
        if (recNo <= passed_) throwBackwards();
        recNo -= passed_;
    }
    const qint64 held = fetchUpTo(recNo);
    if (held == 0) return;
    moveTo(std::min(recNo, held) - 1, false, false);
}

TBookmark TDataSet::GetBookmark() const {
    if (!active_ || current_ < 0) return TBookmark();
    return TBookmark{result_, passed_ + current_};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    return active_ && bookmark.result == result_ && bookmark.row >= passed_ &&
           bookmark.row - passed_ < store_.rowCount();
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (!BookmarkValid(bookmark)) throw EDatabaseError(QStringLiteral("Registro não encontrado"));
    moveTo(bookmark.row - passed_, false, false);
}

void TDataSet::DisableControls() {
    if (disableCount_++ == 0) emit controlsEnabledChanged(false);
}

void TDataSet::EnableControls() {
    if (disableCount_ == 0) return;
    if (--disableCount_ == 0) emit controlsEnabledChanged(true);
}

const char* TDataSet::cell(qint64 row, int column) const {
    if (reading_) return nullptr;
    if (row < 0 || row >= store_.rowCount() || column < 0 || column >= fields_.size()) return nullptr;
    if (row != cachedRow_) {
        cachedCells_.resize(size_t(fields_.size()));
        const char* p = store_.row(row);
        for (auto& start : cachedCells_) {
            start = p;
            RowStore::skipCell(p);
        }
        cachedRow_ = row;
    }
    return cachedCells_[size_t(column)];
}

QVariant TDataSet::readValue(int column, TFieldType type) const {
    const char* p = cell(readRow(), column);
    if (!p) return nullFieldValue(type);
    if (std::size_t(column) >= textBuffers_.size()) textBuffers_.resize(std::size_t(column) + 1);
    return fieldValue(store_.readCell(p), type, textBuffers_[std::size_t(column)]);
}

bool TDataSet::readIsNull(int column) const {
    const char* p = cell(readRow(), column);
    return !p || CellTag(*p) == CellTag::Null;
}

QVariant TDataSet::valueAt(qint64 row, const TField* field) const {
    if (!field || reading_ || row < 0 || row >= store_.rowCount()) return QVariant();
    ReadRowScope scope(readRow_, row);
    return field->Value();
}

QString TDataSet::displayTextAt(qint64 row, const TField* field) const {
    if (!field || reading_ || row < 0 || row >= store_.rowCount()) return QString();
    ReadRowScope scope(readRow_, row);
    return field->DisplayText();
}

} // namespace quelvar::data
