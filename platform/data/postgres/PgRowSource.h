#pragma once

#include "platform/data/postgres/PgValues.h"
#include "platform/data/RowSource.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <memory>
#include <vector>

struct pg_conn;
struct pg_result;

namespace quelvar::data {

// Reads a PostgreSQL result straight from libpq on the connection that Qt's driver opened. A statement that
// a cursor can hold is read in batches as rows are asked for, the next batch on its way while one is read,
// or, when the caller reads every row at once, streamed whole by a binary COPY; any other statement's rows
// come at once. Values come in the server's own text, or in binary when every column is of a type read back
// as exactly, so none is rounded or lost.
class PgRowSource : public RowSource {
public:
    ~PgRowSource() override;

    QList<ColumnInfo> columns() const override { return columns_; }
    bool fetch(RowStore& store) override;

    // Over a cursor already declared; ownTransaction when the cursor's transaction was begun for it.
    PgRowSource(pg_conn* conn, QByteArray cursor, bool ownTransaction);
    // Over a whole result, which the source takes.
    PgRowSource(pg_conn* conn, pg_result* whole);

    // Reads the cursor's statement through one binary COPY instead of its cursor, when every column reads in
    // binary and the server takes the statement there; otherwise the cursor stays in use.
    void streamWhole(const QByteArray& sql);

private:
    bool fetchCopied(RowStore& store);
    // Ends the stream: what is left of it is read and dropped, the server's verdict taken. Throws
    // EDatabaseError with the server's text when the statement failed, unless quietly.
    void finishCopy(bool quietly);
    void takeBatch();
    void sendFetch();
    void describe(const pg_result* result);
    // Closes the cursor and ends its transaction if it began one; never throws.
    void finishCursor(bool cursorKnownOpen);

    pg_conn* conn_;
    pg_result* result_ = nullptr;
    int row_ = 0;
    int rows_ = 0;
    QByteArray cursor_; // empty once every row has come
    bool ownTransaction_ = false;
    bool pending_ = false;
    int requested_ = 0;
    QList<ColumnInfo> columns_;
    std::vector<PgValueKind> kinds_;
    std::vector<unsigned> types_;
    bool binary_ = false;
    bool copying_ = false;
    bool copyHeaderRead_ = false;
};

// The libpq connection under a Qt connection, or nullptr when the connection is not PostgreSQL.
pg_conn* postgresHandle(const QSqlDatabase& db);

// Runs the text; returns its rows, or nullptr when it yields none (it has still been run). Throws
// EDatabaseError with the server's text.
// readsEveryRow: the caller reads every row at once, so they may come in one stream.
std::unique_ptr<PgRowSource> postgresOpen(pg_conn* conn, const QByteArray& sql, bool readsEveryRow = false);
// Runs every statement of the text.
void postgresExec(pg_conn* conn, const QByteArray& sql);

} // namespace quelvar::data
