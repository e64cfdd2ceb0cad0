#include "platform/data/postgres/PgRowSource.h"

#include "platform/core/Exception.h"

#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <memory>
#include <libpq-fe.h>
#include <utility>

using namespace quelvar::core;

namespace quelvar::data {

namespace {

// The first batch is small so the first rows show at once; later ones grow to save round trips.
constexpr int FirstBatch = 100;
constexpr int LargestBatch = 1000;

struct Result {
    PGresult* handle = nullptr;
    explicit Result(PGresult* r = nullptr) : handle(r) {}
    Result(Result&& other) noexcept : handle(other.release()) {}
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    ~Result() { PQclear(handle); }
    void reset(PGresult* r) {
        PQclear(handle);
        handle = r;
    }
    PGresult* release() { return std::exchange(handle, nullptr); }
    ExecStatusType status() const { return PQresultStatus(handle); }
    bool failed() const {
        return !handle || status() == PGRES_FATAL_ERROR || status() == PGRES_BAD_RESPONSE ||
               status() == PGRES_NONFATAL_ERROR;
    }
};

// The server's message followed by its error code, as the connection's errors have always read.
QString errorText(PGconn* conn, const PGresult* result) {
    const char* message = result ? PQresultErrorMessage(result) : "";
    if (!*message) message = PQerrorMessage(conn);
    QString text = QString::fromUtf8(message);
    const char* code = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    if (code && *code) text += QStringLiteral("(%1)").arg(QLatin1String(code));
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("Erro desconhecido do banco de dados") : text;
}

// Runs a command of our own, for its effect only.
bool command(PGconn* conn, const char* sql) {
    Result result(PQexec(conn, sql));
    return result.status() == PGRES_COMMAND_OK;
}

// Sends every statement of the text and keeps the first failure, or else the last result. Copies to or
// from the client have nowhere to go here: they are ended so the connection stays usable.
Result runText(PGconn* conn, const QByteArray& sql) {
    if (!PQsendQuery(conn, sql.constData())) throw EDatabaseError(errorText(conn, nullptr));
    Result kept;
    while (PGresult* next = PQgetResult(conn)) {
        if (PQresultStatus(next) == PGRES_COPY_OUT) {
            char* buffer = nullptr;
            while (PQgetCopyData(conn, &buffer, 0) > 0)
                PQfreemem(buffer);
        } else if (PQresultStatus(next) == PGRES_COPY_IN) {
            PQputCopyEnd(conn, "COPY FROM STDIN não é possível aqui");
        }
        if (kept.handle && kept.failed())
            PQclear(next);
        else
            kept.reset(next);
    }
    return kept;
}

} // namespace

PgRowSource::PgRowSource(PGconn* conn, QByteArray cursor, bool ownTransaction)
    : conn_(conn), cursor_(std::move(cursor)), ownTransaction_(ownTransaction) {
    const Result described(PQdescribePortal(conn_, cursor_.constData()));
    if (described.status() != PGRES_COMMAND_OK) return; // the first batch describes the columns then
    describe(described.handle);
    binary_ = std::all_of(types_.begin(), types_.end(), pgReadsBinary);
}

PgRowSource::PgRowSource(PGconn* conn, PGresult* whole)
    : conn_(conn), result_(whole), rows_(PQntuples(whole)) {
    describe(result_);
}

PgRowSource::~PgRowSource() {
    finishCopy(true);
    finishCursor(false);
    PQclear(result_);
}

void PgRowSource::describe(const PGresult* result) {
    const int count = PQnfields(result);
    columns_.reserve(count);
    kinds_.reserve(size_t(count));
    types_.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const unsigned type = PQftype(result, i);
        const TFieldType fieldType = pgFieldType(type);
        int size = 0;
        int scale = 0;
        pgDeclaredSize(type, PQfmod(result, i), size, scale);
        columns_.append({QString::fromUtf8(PQfname(result, i)), fieldType, size, scale});
        kinds_.push_back(pgValueKind(type));
        types_.push_back(type);
    }
}

void PgRowSource::sendFetch() {
    requested_ = requested_ ? std::min(requested_ * 10, LargestBatch) : FirstBatch;
    const QByteArray fetch = "FETCH " + QByteArray::number(requested_) + " FROM " + cursor_;
    const bool sent =
        binary_ ? PQsendQueryParams(conn_, fetch.constData(), 0, nullptr, nullptr, nullptr, nullptr, 1)
                : PQsendQuery(conn_, fetch.constData());
    if (!sent) throw EDatabaseError(errorText(conn_, nullptr));
    pending_ = true;
}

void PgRowSource::takeBatch() {
    if (!pending_) sendFetch();
    pending_ = false;
    Result batch(PQgetResult(conn_));
    while (PGresult* extra = PQgetResult(conn_))
        PQclear(extra);
    if (!batch.handle) {
        // Someone else ran a statement on the connection and took the batch that was on its way.
        cursor_.clear();
        throw EDatabaseError(QStringLiteral("A leitura do resultado foi interrompida por outro comando"));
    }
    if (batch.status() != PGRES_TUPLES_OK) {
        const QString text = errorText(conn_, batch.handle);
        finishCursor(false);
        throw EDatabaseError(text);
    }
    PQclear(result_);
    result_ = batch.release();
    row_ = 0;
    rows_ = PQntuples(result_);
    if (columns_.isEmpty()) describe(result_);
    if (rows_ < requested_)
        finishCursor(true);
    else
        sendFetch();
}

void PgRowSource::streamWhole(const QByteArray& sql) {
    if (!binary_ || columns_.isEmpty() || cursor_.isEmpty() || pending_ || requested_) return;
    // The cursor has not run, so the statement runs once, here. A savepoint lets a statement that COPY
    // refuses (a trailing semicolon, say) leave the transaction as it was, the cursor still usable.
    if (!command(conn_, "SAVEPOINT quelvar_copy")) return;
    // The line break ends a comment that closes the statement's text.
    const QByteArray copy = "COPY (" + sql + "\n) TO STDOUT (FORMAT binary)";
    Result started(PQexec(conn_, copy.constData()));
    if (started.status() != PGRES_COPY_OUT) {
        command(conn_, "ROLLBACK TO SAVEPOINT quelvar_copy; RELEASE SAVEPOINT quelvar_copy");
        return;
    }
    copying_ = true;
}

namespace {
qint32 bigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return qint32(quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]));
}
qint16 bigEndian16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return qint16(quint16(u[0]) << 8 | quint16(u[1]));
}
const QString UnexpectedCopyData = QStringLiteral("O servidor enviou dados fora do formato esperado");
} // namespace

bool PgRowSource::fetchCopied(RowStore& store) {
    for (;;) {
        char* buffer = nullptr;
        const int length = PQgetCopyData(conn_, &buffer, 0);
        if (length < 0) {
            finishCopy(false);
            return false;
        }
        const std::unique_ptr<char, void (*)(void*)> owned(buffer, PQfreemem);
        const char* at = buffer;
        const char* const end = buffer + length;
        if (!copyHeaderRead_) {
            // "PGCOPY\n\377\r\n\0", flags, then an extension area of the length given.
            static const char signature[] = "PGCOPY\n\377\r\n";
            if (length < 19 || std::memcmp(at, signature, 11) != 0) throw EDatabaseError(UnexpectedCopyData);
            const qint32 extension = bigEndian32(at + 15);
            if (extension < 0 || extension > length - 19) throw EDatabaseError(UnexpectedCopyData);
            at += 19 + extension;
            copyHeaderRead_ = true;
            if (at == end) continue;
        }
        if (end - at < 2) throw EDatabaseError(UnexpectedCopyData);
        const qint16 fields = bigEndian16(at);
        at += 2;
        if (fields == -1) continue; // the trailer; the end of the stream follows
        if (fields != qint16(types_.size())) throw EDatabaseError(UnexpectedCopyData);
        store.beginRow();
        for (int i = 0; i < fields; ++i) {
            if (end - at < 4) throw EDatabaseError(UnexpectedCopyData);
            const qint32 size = bigEndian32(at);
            at += 4;
            if (size == -1) {
                store.putNull();
                continue;
            }
            if (size < 0 || size > end - at) throw EDatabaseError(UnexpectedCopyData);
            putPgBinary(store, types_[size_t(i)], at, size);
            at += size;
        }
        store.endRow();
        return true;
    }
}

void PgRowSource::finishCopy(bool quietly) {
    if (!copying_) return;
    copying_ = false;
    char* buffer = nullptr;
    while (PQgetCopyData(conn_, &buffer, 0) > 0)
        PQfreemem(buffer);
    Result failure;
    while (PGresult* next = PQgetResult(conn_)) {
        if (!failure.handle && PQresultStatus(next) != PGRES_COMMAND_OK)
            failure.reset(next);
        else
            PQclear(next);
    }
    if (!failure.handle) {
        command(conn_, "RELEASE SAVEPOINT quelvar_copy");
        finishCursor(true);
        return;
    }
    const QString text = errorText(conn_, failure.handle);
    command(conn_, "ROLLBACK TO SAVEPOINT quelvar_copy; RELEASE SAVEPOINT quelvar_copy");
    finishCursor(true);
    if (!quietly) throw EDatabaseError(text);
}

bool PgRowSource::fetch(RowStore& store) {
    if (copying_) return fetchCopied(store);
    while (row_ >= rows_) {
        if (cursor_.isEmpty()) return false;
        takeBatch();
    }
    store.beginRow();
    const int count = int(kinds_.size());
    for (int i = 0; i < count; ++i) {
        if (PQgetisnull(result_, row_, i))
            store.putNull();
        else if (binary_)
            putPgBinary(store, types_[size_t(i)], PQgetvalue(result_, row_, i),
                        PQgetlength(result_, row_, i));
        else
            putPgValue(store, kinds_[size_t(i)], PQgetvalue(result_, row_, i), PQgetlength(result_, row_, i));
    }
    store.endRow();
    ++row_;
    return true;
}

void PgRowSource::finishCursor(bool cursorKnownOpen) {
    if (cursor_.isEmpty()) return;
    if (pending_) {
        while (PGresult* left = PQgetResult(conn_))
            PQclear(left);
        pending_ = false;
    }
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    if (ownTransaction_) {
        // Committed, not rolled back: what the statement did stays done, as when it ran on its own.
        if (status == PQTRANS_INTRANS)
            command(conn_, "COMMIT");
        else if (status == PQTRANS_INERROR)
            command(conn_, "ROLLBACK");
    } else if (status == PQTRANS_INTRANS) {
        // In the caller's transaction, which may have ended and begun again since: close only our own cursor,
        // and only while it exists, so no failure of ours spoils that transaction.
        bool open = cursorKnownOpen;
        if (!open) {
            const char* name = cursor_.constData();
            Result found(PQexecParams(conn_, "SELECT 1 FROM pg_cursors WHERE name = $1", 1, nullptr, &name,
                                      nullptr, nullptr, 0));
            open = found.status() == PGRES_TUPLES_OK && PQntuples(found.handle) == 1;
        }
        if (open) command(conn_, ("CLOSE " + cursor_).constData());
    }
    cursor_.clear();
}

PGconn* postgresHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver()) return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by its typedef or by the struct behind it, depending on how it was registered.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.data());
}

std::unique_ptr<PgRowSource> postgresOpen(PGconn* conn, const QByteArray& sql, bool readsEveryRow) {
    static quint64 cursors = 0;
    const PGTransactionStatusType status = PQtransactionStatus(conn);
    if (status == PQTRANS_IDLE || status == PQTRANS_INTRANS) {
        // A cursor needs a transaction: a savepoint inside the caller's lets a refused one leave it intact.
        const bool own = status == PQTRANS_IDLE;
        if (command(conn, own ? "BEGIN" : "SAVEPOINT quelvar_cursor")) {
            const QByteArray name = "quelvar_cursor_" + QByteArray::number(++cursors);
            const QByteArray declare = "DECLARE " + name + " NO SCROLL CURSOR FOR " + sql;
            // The extended protocol takes one statement only, so a text of several never becomes a cursor.
            Result declared(
                PQexecParams(conn, declare.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
            if (declared.status() == PGRES_COMMAND_OK) {
                if (!own) command(conn, "RELEASE SAVEPOINT quelvar_cursor");
                auto source = std::make_unique<PgRowSource>(conn, name, own);
                if (readsEveryRow) source->streamWhole(sql);
                return source;
            }
            command(conn, own ? "ROLLBACK"
                              : "ROLLBACK TO SAVEPOINT quelvar_cursor; RELEASE SAVEPOINT quelvar_cursor");
        }
    }
    // Not a statement a cursor can hold (one that changes data, several, or none): run the text as it is.
    Result whole = runText(conn, sql);
    if (whole.failed()) throw EDatabaseError(errorText(conn, whole.handle));
    if (whole.status() != PGRES_TUPLES_OK) return nullptr;
    return std::make_unique<PgRowSource>(conn, whole.release());
}

void postgresExec(PGconn* conn, const QByteArray& sql) {
    const Result result = runText(conn, sql);
    if (result.failed()) throw EDatabaseError(errorText(conn, result.handle));
}

} // namespace quelvar::data
