/*
 * Runs TQuery on real SQLite files and checks what a caller sees: field types and values, movement
 * through the rows, bookmarks, how many rows are fetched and held, and the messages of statements
 * that fail. A test that needs data builds its own TestDatabase, so no rows pass from one test to
 * the next. The StatementRunner setting is shared by the whole process, so the tests that change
 * it put it back through a scope guard. The parameter-name rows need no database and call
 * firstParameterName() directly.
 */
#include "TestDatabase.h"

#include "platform/core/Exception.h"
#include "platform/data/SqlParameters.h"
#include "platform/data/StatementRunner.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace quelvar::core;

// Lets the data rows carry a TFieldType column.
Q_DECLARE_METATYPE(TFieldType)

namespace {
// Five rows: the recursion starts at 1 and goes on while x < 5, so i runs from 1 to 5 and s from
// 'row 1' to 'row 5'.
const char* const Numbers = "CREATE TABLE n (i INTEGER, s TEXT);"
                            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5)"
                            " INSERT INTO n SELECT x, 'row ' || x FROM c;";
} // namespace

class QueryTest : public QObject {
    Q_OBJECT
private slots:
    void typeMapping_data();
    void typeMapping();
    void nullIsTypedNull();
    void mixedColumnKeepsEveryValue();
    void navigation();
    void bookmarks();
    void lazyFetching();
    void unidirectionalKeepsNoRowsBehind();
    void readingBesideBringsEveryRow();
    void forwardWalkBesideClosesAndJumps();
    void displayTextHook();
    void errors_data();
    void errors();
    void updateThroughOpenRunsThenFails();
    void execSqlAndSeveralStatements();
    void sqlTextEndsEveryLine();
    void closingDatabaseClosesQuery();
    void parameterNames_data();
    void parameterNames();
};

// A row gives a declared column type, the SQL literal stored under it, and the field type and
// value to be read back. The C++ type of the value counts as well, since typeMapping() compares
// type ids: 42 has to come as an int, 5000000000 as a 64-bit integer.
void QueryTest::typeMapping_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<TFieldType>("type");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("integer") << "INTEGER"
                             << "42" << ftInteger << QVariant(42);
    // Past 2147483647 the value widens to 64 bits, while the field keeps the type its declaration
    // gave it.
    QTest::newRow("integer beyond 32 bits") << "INTEGER"
                                            << "5000000000" << ftInteger << QVariant(5000000000LL);
    QTest::newRow("smallint") << "SMALLINT"
                              << "-7" << ftSmallint << QVariant(-7);
    // This is 2^53 + 1, the first whole number a double cannot hold: a detour through floating
    // point would end in 992.
    QTest::newRow("bigint") << "BIGINT"
                            << "9007199254740993" << ftLargeint << QVariant(9007199254740993LL);
    QTest::newRow("real") << "REAL"
                          << "2.5" << ftFloat << QVariant(2.5);
    QTest::newRow("double") << "DOUBLE PRECISION"
                            << "1e300" << ftFloat << QVariant(1e300);
    QTest::newRow("numeric") << "NUMERIC(12,2)"
                             << "1234.5" << ftBCD << QVariant(1234.5);
    // SQLite stores 12.00 in a NUMERIC column as the integer 12, yet the value must come out as a
    // double like the other numbers of such a column.
    QTest::newRow("numeric stored whole") << "NUMERIC(12,2)"
                                          << "12.00" << ftBCD << QVariant(12.0);
    QTest::newRow("decimal") << "DECIMAL(10,2)"
                             << "0.1" << ftBCD << QVariant(0.1);
    QTest::newRow("varchar") << "VARCHAR(60)"
                             << "'São Paulo'" << ftString << QVariant(QStringLiteral("São Paulo"));
    QTest::newRow("char") << "CHAR(2)"
                          << "'SP'" << ftFixedChar << QVariant(QStringLiteral("SP"));
    QTest::newRow("nvarchar") << "NVARCHAR(10)"
                              << "'ç'" << ftWideString << QVariant(QStringLiteral("ç"));
    QTest::newRow("text") << "TEXT"
                          << "'long'" << ftMemo << QVariant(QStringLiteral("long"));
    QTest::newRow("boolean true") << "BOOLEAN"
                                  << "1" << ftBoolean << QVariant(true);
    QTest::newRow("boolean false") << "BOOLEAN"
                                   << "0" << ftBoolean << QVariant(false);
    QTest::newRow("date") << "DATE"
                          << "'2024-02-29'" << ftDate << QVariant(QDate(2024, 2, 29));
    QTest::newRow("date not a date") << "DATE"
                                     << "'amanhã'" << ftDate << QVariant(QStringLiteral("amanhã"));
    // 2023 has no 29 February. A text that is no real date is handed over as it is stored, neither
    // as null nor moved to 1 March.
    QTest::newRow("date out of range") << "DATE"
                                       << "'2023-02-29'" << ftDate << QVariant(QStringLiteral("2023-02-29"));
    QTest::newRow("time") << "TIME"
                          << "'13:45:10.250'" << ftTime << QVariant(QTime(13, 45, 10, 250));
    // Digits after the third may go only if they are zeros: 10.250000 is exactly 10.250 and fits a
    // QTime, while 10.250001 in the next row does not and stays text.
    QTest::newRow("time, zeros past the milliseconds")
        << "TIME"
        << "'13:45:10.250000'" << ftTime << QVariant(QTime(13, 45, 10, 250));
    QTest::newRow("time finer than milliseconds")
        << "TIME"
        << "'13:45:10.250001'" << ftTime << QVariant(QStringLiteral("13:45:10.250001"));
    QTest::newRow("datetime finer than milliseconds")
        << "DATETIME"
        << "'2024-03-01 08:30:00.0000001'" << ftDateTime << QVariant(QStringLiteral("2024-03-01 08:30:00.0000001"));
    QTest::newRow("datetime") << "DATETIME"
                              << "'2024-03-01 08:30:00'" << ftDateTime
                              << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 30)));
    QTest::newRow("timestamp with T")
        << "TIMESTAMP"
        << "'2024-03-01T08:30:15'" << ftTimeStamp << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 30, 15)));
    QTest::newRow("timestamp bare date")
        << "TIMESTAMP"
        << "'2024-03-01'" << ftTimeStamp << QVariant(QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    // The Z marks the stored time as UTC, so it is turned into local time: three hours behind UTC,
    // 08:30Z reads as 05:30. The rows without a mark are taken as local time already.
    QTest::newRow("timestamp in UTC")
        << "TIMESTAMP"
        << "'2024-03-01 08:30:00Z'" << ftTimeStamp
        << QVariant(QDateTime(QDate(2024, 3, 1), QTime(8, 30), Qt::UTC).toLocalTime());
    // The length is passed because the first byte is zero and would otherwise end the array at
    // once.
    QTest::newRow("blob") << "BLOB"
                          << "x'00ff'" << ftBlob << QVariant(QByteArray("\x00\xff", 2));
    QTest::newRow("varbinary") << "VARBINARY(4)"
                               << "x'01'" << ftVarBytes << QVariant(QByteArray("\x01"));
    // With no declared type the stored value decides: an integer gives ftLargeint, a text
    // ftString.
    QTest::newRow("no declared type, integer") << ""
                                               << "7" << ftLargeint << QVariant(7LL);
    QTest::newRow("no declared type, text") << ""
                                            << "'x'" << ftString << QVariant(QStringLiteral("x"));
    QTest::newRow("unknown declared type") << "JSON"
                                           << "'{}'" << ftString << QVariant(QStringLiteral("{}"));
}

void QueryTest::typeMapping() {
    QFETCH(QString, declared);
    QFETCH(QString, literal);
    QFETCH(TFieldType, type);
    QFETCH(QVariant, value);

    TestDatabase db;
    // An empty type leaves "c " in the statement, which SQLite accepts as a column without a type.
    // Both places are filled by one arg() call, so a percent sign in the literal could not be
    // taken for a placeholder.
    db.exec(QStringLiteral("CREATE TABLE t (c %1); INSERT INTO t VALUES (%2);").arg(declared, literal));
    db.open(QStringLiteral("SELECT c FROM t"));
    // The column is created as c and asked for as C, so the lookup has to ignore case.
    TField* field = db.query.FieldByName(QStringLiteral("C"));
    QCOMPARE(fieldTypeName(field->DataType()), fieldTypeName(type));
    QCOMPARE(field->Value(), value);
    // QVariant compares numbers by value, so an int 42 equals a 64-bit 42; only the type id tells
    // them apart.
    QCOMPARE(field->Value().typeId(), value.typeId());
}

void QueryTest::nullIsTypedNull() {
    TestDatabase db("CREATE TABLE t (i INTEGER, d DATE, s VARCHAR(5), b BLOB);"
                    "INSERT INTO t VALUES (NULL, NULL, NULL, NULL);");
    db.open(QStringLiteral("SELECT * FROM t"));
    // One type for each column, in the order of the CREATE TABLE above.
    const int expected[] = {QMetaType::Int, QMetaType::QDate, QMetaType::QString, QMetaType::QByteArray};
    for (int i = 0; i < db.query.FieldCount(); ++i) {
        TField* field = db.query.Fields(i);
        QVERIFY(field->IsNull());
        QVERIFY(field->Value().isNull());
        // A NULL keeps its column's type: the date column gives a null QDate, not a variant
        // without a type.
        QCOMPARE(field->Value().typeId(), expected[i]);
        QCOMPARE(field->DisplayText(), QString());
    }
}

void QueryTest::mixedColumnKeepsEveryValue() {
    // No declared type: SQLite keeps each value in its own storage class.
    TestDatabase db(
        "CREATE TABLE t (id INTEGER, c);"
        "INSERT INTO t VALUES (1, 10), (2, 2.5), (3, 'abc'), (4, x'6869'), (5, 'a' || char(0) || 'b'),"
        " (6, CAST(x'41ff42' AS TEXT)), (7, randomblob(3000000)), (8, NULL);");
    db.open(QStringLiteral("SELECT c FROM t ORDER BY id"));
    TField* c = db.query.Fields(0);
    // The field's type comes from the first row, where the value is 10. The values after it each
    // carry the type of their own storage, so the type of the field does not foretell the type of
    // the value.
    QCOMPARE(c->DataType(), ftLargeint);
    QCOMPARE(c->Value().typeId(), QMetaType::LongLong);
    QCOMPARE(c->Value(), QVariant(10LL));
    db.query.Next();
    QCOMPARE(c->Value().typeId(), QMetaType::Double);
    // The value is the double 2.5; only its display has a decimal comma.
    QCOMPARE(c->DisplayText(), QStringLiteral("2,5"));
    db.query.Next();
    QCOMPARE(c->Value().typeId(), QMetaType::QString);
    QCOMPARE(c->Value(), QVariant(QStringLiteral("abc")));
    db.query.Next();
    QCOMPARE(c->Value().typeId(), QMetaType::QByteArray);
    // 68 and 69 are the codes of h and i. Display shows a fixed word instead of the bytes.
    QCOMPARE(c->Value(), QVariant(QByteArray("hi")));
    QCOMPARE(c->DisplayText(), QStringLiteral("(BLOB)"));
    db.query.Next();
    // The zero character stays in the value and does not cut the text short; display replaces it
    // with U+2400, the visible sign for NUL.
    QCOMPARE(c->Value().toString(), QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    QCOMPARE(c->DisplayText(), QString(QStringLiteral("a") + QChar(0x2400) + QStringLiteral("b")));
    db.query.Next();
    // FF cannot occur in UTF-8, so that one byte becomes the replacement character and the letters
    // on both sides survive.
    QCOMPARE(c->Value().toString(),
             QString(QStringLiteral("A") + QChar(QChar::ReplacementCharacter) + QStringLiteral("B")));
    db.query.Next();
    // Only the length can be compared, because randomblob() gives other bytes on every run.
    QCOMPARE(c->Value().toByteArray().size(), 3000000);
    db.query.Next();
    QVERIFY(c->IsNull());
    db.query.Next();
    QVERIFY(db.query.Eof());
}

void QueryTest::navigation() {
    TestDatabase db(Numbers);
    db.open(QStringLiteral("SELECT i, s FROM n ORDER BY i"));
    TField* i = db.query.FieldByName(QStringLiteral("i"));
    QVERIFY(!db.query.Eof());
    // An opened query already stands on its first row, with Bof() true and RecNo() counting from
    // 1.
    QVERIFY(db.query.Bof());
    QCOMPARE(db.query.RecNo(), 1);
    QList<int> seen;
    for (db.query.First(); !db.query.Eof(); db.query.Next())
        seen << i->Value().toInt();
    QCOMPARE(seen, QList<int>({1, 2, 3, 4, 5}));
    QCOMPARE(db.query.RecNo(), 5); // Eof stays on the last row
    // Eof() left the cursor on row 5, so one step back gives 4, not 5 again.
    db.query.Prior();
    QCOMPARE(i->Value(), QVariant(4));
    // Last() sets Eof() at once, whereas Next() onto row 5 does not: the loop above needs Eof()
    // still false there to see the last value.
    db.query.Last();
    QVERIFY(db.query.Eof());
    QCOMPARE(i->Value(), QVariant(5));
    QCOMPARE(db.query.RecordCount(), 5);
    db.query.SetRecNo(2);
    QCOMPARE(db.query.FieldByName(QStringLiteral("S"))->AsString(), QStringLiteral("row 2"));

    // A result without rows is still open and keeps its columns. With no current row, RecNo() is 0
    // and the field reads as null instead of failing.
    db.open(QStringLiteral("SELECT i FROM n WHERE i > 99"));
    QVERIFY(db.query.Active());
    QVERIFY(db.query.IsEmpty());
    QVERIFY(db.query.Eof());
    QCOMPARE(db.query.RecordCount(), 0);
    QCOMPARE(db.query.RecNo(), 0);
    QCOMPARE(db.query.FieldCount(), 1);
    QVERIFY(db.query.Fields(0)->IsNull());
    // The message starts with the object name TestDatabase gives the query.
    QCOMPARE(errorOf([&] { db.query.FieldByName(QStringLiteral("nada")); }),
             QStringLiteral("qryExecuta: Campo 'nada' não encontrado"));
}

void QueryTest::bookmarks() {
    TestDatabase db(Numbers);
    db.open(QStringLiteral("SELECT i FROM n ORDER BY i"));
    db.query.Next();
    db.query.Next();
    // Two steps from row 1, so the mark stands for row 3.
    TBookmark mark = db.query.GetBookmark();
    QVERIFY(db.query.BookmarkValid(mark));
    db.query.Last();
    db.query.GotoBookmark(mark);
    // Last() had set Eof(); going to the bookmark has to clear it, or a loop resumed from there
    // would end before its first row.
    QVERIFY(!db.query.Eof());
    QCOMPARE(db.query.Fields(0)->Value(), QVariant(3));
    db.query.FreeBookmark(mark);
    QVERIFY(!db.query.BookmarkValid(mark));

    // A bookmark belongs to the result it was taken from.
    mark = db.query.GetBookmark();
    db.open(QStringLiteral("SELECT i FROM n ORDER BY i"));
    QVERIFY(!db.query.BookmarkValid(mark));
    // The new result has the same rows, but the mark is refused rather than matched by position.
    QCOMPARE(errorOf([&] { db.query.GotoBookmark(mark); }), QStringLiteral("Registro não encontrado"));
}

void QueryTest::lazyFetching() {
    TestDatabase db("CREATE TABLE big (i INTEGER, s TEXT);"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000)"
                    " INSERT INTO big SELECT x, 'linha ' || x FROM c;");
    db.open(QStringLiteral("SELECT * FROM big"));
    // Opening reads one row and each Next() one more, so ten steps make 1 + 10 = 11.
    QCOMPARE(db.query.fetchedCount(), 1);
    for (int k = 0; k < 10; ++k)
        db.query.Next();
    QCOMPARE(db.query.fetchedCount(), 11);
    // The number of rows is known only after reading them all, so this call fetches the other
    // 199989. On a long result it is far from free.
    QCOMPARE(db.query.RecordCount(), 200000);
    QVERIFY(db.query.fetchedAll());
    // Every row was read once: the store holds them in far less than a variant per cell would take.
    QVERIFY2(db.query.storeBytes() < 200000 * 24, qPrintable(QString::number(db.query.storeBytes())));
    db.query.Last();
    QCOMPARE(db.query.Fields(0)->Value(), QVariant(200000));
}

// Walked forward only, a result of any length takes the memory of a few rows: every row still reads its own
// values, the count is known only at the end, and a row left behind cannot be gone back to.
void QueryTest::unidirectionalKeepsNoRowsBehind() {
    TestDatabase db("CREATE TABLE big (i INTEGER, s TEXT, t TIMESTAMP);"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000)"
                    " INSERT INTO big SELECT x, 'linha ' || x, datetime(1700000000 + x * 3600, 'unixepoch')"
                    " FROM c;");
    db.query.SetUniDirectional(true);
    db.open(QStringLiteral("SELECT * FROM big ORDER BY i"));
    // -1 means not known yet: counting would need the rows ahead, which a forward-only result
    // could not give again.
    QCOMPARE(db.query.RecordCount(), -1);
    // Allowed here because the first row is still the current one; the same call fails after the
    // walk.
    db.query.First();
    const TBookmark first = db.query.GetBookmark();
    // Since x starts at 1 and rows goes up before the comparison, rows is also the value i must
    // have. Mismatches are counted and checked once after the loop.
    qint64 rows = 0, wrong = 0;
    std::size_t largest = 0;
    for (; !db.query.Eof(); db.query.Next()) {
        ++rows;
        // The stored wall-clock time, read as the local time it names.
        const QString expected = QDateTime::fromSecsSinceEpoch(1700000000 + rows * 3600, Qt::UTC)
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The field gives an int and rows has 64 bits; QVariant compares them by value.
        if (db.query.Fields(0)->Value() != QVariant(rows) ||
            db.query.Fields(1)->Value() != QVariant(QStringLiteral("linha %1").arg(rows)) ||
            db.query.Fields(2)->Value().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) != expected ||
            db.query.RecNo() != rows)
            ++wrong;
        // The peak over the walk is kept, because the size at the end would not show rows piling
        // up on the way.
        largest = std::max(largest, db.query.storeBytes());
    }
    QCOMPARE(rows, 50000);
    QCOMPARE(wrong, 0);
    QVERIFY2(largest < 1024 * 1024, qPrintable(QString::number(largest)));
    // The end has been reached, so the count is now known without another read.
    QCOMPARE(db.query.RecordCount(), 50000);
    // The last row stays current past the end.
    QCOMPARE(db.query.Fields(0)->Value(), QVariant(50000));
    // The mark was taken on row 1, which has long been dropped, so it must no longer count as
    // valid.
    QVERIFY(!db.query.BookmarkValid(first));
    const QString backwards = QStringLiteral("Operação não permitida em um conjunto de dados unidirecional");
    QCOMPARE(errorOf([&] { db.query.First(); }), backwards);
    QCOMPARE(errorOf([&] { db.query.SetRecNo(1); }), backwards);
}

// Beside the caller rows come in batches bounded in bytes: the bound ends a batch for Next, never a read of
// the whole result, and a forward-only walk still sees every row while holding only a batch, the next one
// being read meanwhile. Date-times, kept apart from the rows, still belong to their own rows across batches.
void QueryTest::readingBesideBringsEveryRow() {
    constexpr int Rows = 200000; // about 20 MiB of rows
    TestDatabase db("CREATE TABLE big (i INTEGER, s TEXT, t TIMESTAMP);"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 200000)"
                    " INSERT INTO big SELECT x, printf('%-100s', 'linha ' || x),"
                    " datetime(1700000000 + x * 60, 'unixepoch') FROM c;");
    // The runner is one object for the whole process. The guard is needed because a failed check
    // returns from the test early, and later tests would then read beside as well.
    StatementRunner::instance().setBeside(true);
    const auto restore = qScopeGuard([] { StatementRunner::instance().setBeside(false); });
    db.open(QStringLiteral("SELECT * FROM big ORDER BY i"));
    // Going to the last row needs the entire result, so reading must carry on past the size at
    // which a batch ends.
    db.query.Last();
    QCOMPARE(db.query.RecordCount(), Rows);
    QCOMPARE(db.query.Fields(0)->Value(), QVariant(Rows));

    // The second half reads the same rows forward only; the mode is changed while the query is
    // closed, ahead of the open that uses it.
    db.query.Close();
    db.query.SetUniDirectional(true);
    db.open(QStringLiteral("SELECT * FROM big ORDER BY i"));
    qint64 rows = 0, wrong = 0;
    std::size_t largest = 0;
    for (; !db.query.Eof(); db.query.Next()) {
        ++rows;
        // datetime() wrote UTC clock time, and the field gives it as local. Taking its date and
        // time as UTC again recovers the number written, with no zone offset: row 1 gives
        // 1700000060.
        const QDateTime stamp = db.query.Fields(2)->Value().toDateTime();
        if (db.query.Fields(0)->Value() != QVariant(rows) ||
            QDateTime(stamp.date(), stamp.time(), Qt::UTC).toSecsSinceEpoch() != 1700000000 + rows * 60)
            ++wrong;
        largest = std::max(largest, db.query.storeBytes());
    }
    QCOMPARE(rows, Rows);
    QCOMPARE(wrong, 0);
    // The texts alone come to 200000 x 100 = 20000000 bytes, more than the 16777216 allowed here,
    // so a walk that kept every row would not pass.
    QVERIFY2(largest < 16 * 1024 * 1024, qPrintable(QString::number(largest)));
}

// While the next batch is read beside the walk, the query can still be closed at once, and a jump forward
// past the rows held takes that batch in first: no row is skipped or read twice.
void QueryTest::forwardWalkBesideClosesAndJumps() {
    TestDatabase db("CREATE TABLE big (i INTEGER);"
                    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000)"
                    " INSERT INTO big SELECT x FROM c;");
    StatementRunner::instance().setBeside(true);
    const auto restore = qScopeGuard([] { StatementRunner::instance().setBeside(false); });
    db.query.SetUniDirectional(true);
    // The jumps start from row 3 and end further on each time; 99999 leaves exactly one row for
    // the Next() that follows.
    for (const qint64 jump : {qint64(20000), qint64(40000), qint64(99999)}) {
        db.open(QStringLiteral("SELECT i FROM big ORDER BY i"));
        db.query.Next();
        db.query.Next(); // the second batch is being read now
        db.query.SetRecNo(jump);
        QCOMPARE(db.query.RecNo(), jump);
        // i equals the row number, so a row lost or read twice between batches would show up as a
        // shifted value.
        QCOMPARE(db.query.Fields(0)->Value(), QVariant(int(jump)));
        db.query.Next();
        QCOMPARE(db.query.Fields(0)->Value(), QVariant(int(jump + 1)));
        db.query.Close();
    }
    // Closed with a batch still being read, over and over: nothing waits on it for long, nothing is left.
    for (int i = 0; i < 20; ++i) {
        // The join has 100000 x 100000 rows, ten thousand million, so it cannot be read to its
        // end: Close() has to stop a read midway.
        db.open(QStringLiteral("SELECT a.i FROM big a, big b"));
        db.query.Next();
        db.query.Next();
        db.query.Close();
    }
    // A last query on the same connection shows that the reads broken off did not leave it busy.
    db.open(QStringLiteral("SELECT count(*) FROM big"));
    QCOMPARE(db.query.Fields(0)->Value(), QVariant(100000));
}

void QueryTest::displayTextHook() {
    TestDatabase db(Numbers);
    db.open(QStringLiteral("SELECT i FROM n ORDER BY i"));
    TField* field = db.query.Fields(0);
    QVERIFY(!field->hasOnGetText());
    QCOMPARE(field->DisplayText(), QStringLiteral("1"));
    bool flag = false;
    // The hook gets the field, the text to fill in and whether it is wanted for display. It takes
    // the value from the sender, so it follows whichever row the field stands for at that moment.
    field->SetOnGetText([&](TField* sender, QString& text, bool displayText) {
        flag = displayText;
        text = QStringLiteral("nº %1").arg(sender->Value().toInt());
    });
    QVERIFY(field->hasOnGetText());
    db.query.Next();
    QCOMPARE(field->DisplayText(), QStringLiteral("nº 2"));
    QVERIFY(flag);
    // AsString() goes round the hook and gives the plain value, so code that needs the data is not
    // handed the decorated text.
    QCOMPARE(field->AsString(), QStringLiteral("2"));
    // Reads ahead to five rows without moving the cursor, so that the row asked for next is
    // already held.
    QCOMPARE(db.query.fetchUpTo(5), 5);
    // Rows are counted from 0 here, unlike RecNo(): 4 is the fifth row.
    QCOMPARE(db.query.displayTextAt(4, field), QStringLiteral("nº 5"));
    // The hook saw 5 through the field a moment ago; the field must be back on the current row, 2.
    QCOMPARE(field->DisplayText(), QStringLiteral("nº 2"));
}

void QueryTest::errors_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message");
    QTest::newRow("syntax") << "SELEC * FROM n"
                            << R"(near "SELEC": syntax error)";
    QTest::newRow("missing table") << "SELECT * FROM nada"
                                   << "no such table: nada";
    // A parameter without a value stops the statement before SQLite sees it, hence the query's
    // name in the message.
    QTest::newRow("parameter") << "SELECT * FROM n WHERE i = :x"
                               << "qryExecuta: Nenhum valor para o parâmetro 'x'";
    // The colon in the string and the one in the comment are both passed over. The comment ends at
    // the line break, so :valor is the first real parameter.
    QTest::newRow("parameter after a string with a colon")
        << "SELECT 'a:b', i FROM n -- :nota\nWHERE i = :valor"
        << "qryExecuta: Nenhum valor para o parâmetro 'valor'";
    // The cast reaches SQLite untouched, so the error is SQLite's and not the parameter check's.
    QTest::newRow("cast sent unchanged") << "SELECT i::text FROM n"
                                         << R"(unrecognized token: ":")";
    QTest::newRow("empty statement") << ""
                                     << "Erro ao criar handle do cursor";
}

void QueryTest::errors() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    TestDatabase db(Numbers);
    QCOMPARE(errorOf([&] { db.open(sql); }), message);
    QVERIFY(!db.query.Active());
    // A failed open leaves no columns behind from a result that was never finished.
    QCOMPARE(db.query.FieldCount(), 0);
    // The query is usable again after a failure.
    db.open(QStringLiteral("SELECT count(*) AS total FROM n"));
    QCOMPARE(db.query.Fields(0)->Value(), QVariant(5LL));
}

// An UPDATE gives no rows, so opening it fails, but only after it has run: row 1 reads 'x'
// afterwards. The error must not be taken as a sign that nothing changed.
void QueryTest::updateThroughOpenRunsThenFails() {
    TestDatabase db(Numbers);
    QCOMPARE(errorOf([&] { db.open(QStringLiteral("UPDATE n SET s = 'x' WHERE i = 1")); }),
             QStringLiteral("Erro ao criar handle do cursor"));
    QVERIFY(!db.query.Active());
    db.open(QStringLiteral("SELECT s FROM n WHERE i = 1"));
    QCOMPARE(db.query.Fields(0)->AsString(), QStringLiteral("x"));
}

void QueryTest::execSqlAndSeveralStatements() {
    TestDatabase db(Numbers);
    db.query.SQL().Add(QStringLiteral("UPDATE n SET s = 'y' WHERE i = 2; DELETE FROM n WHERE i = 5;"));
    db.query.ExecSQL();
    QVERIFY(!db.query.Active());
    // Opening runs the DELETE first and shows the rows of the SELECT. Of five rows, i = 5 went
    // with ExecSQL() and i = 4 goes here, which leaves three.
    db.open(QStringLiteral("DELETE FROM n WHERE i = 4; SELECT s FROM n ORDER BY i"));
    QCOMPARE(db.query.RecordCount(), 3);
    db.query.SetRecNo(2);
    QCOMPARE(db.query.Fields(0)->AsString(), QStringLiteral("y"));

    // The same steps as TestDatabase::open(), written out because ExecSQL() ends them here: it
    // makes the same parameter check as Open().
    db.query.Close();
    db.query.SQL().Clear();
    db.query.SQL().Add(QStringLiteral("INSERT INTO n VALUES (:novo, 'z')"));
    QCOMPARE(errorOf([&] { db.query.ExecSQL(); }),
             QStringLiteral("qryExecuta: Nenhum valor para o parâmetro 'novo'"));
}

void QueryTest::sqlTextEndsEveryLine() {
    TStrings sql;
    sql.Add(QStringLiteral("SELECT *\nFROM n"));
    sql.Add(QStringLiteral("WHERE 1"));
    // Each entry gets CR LF after it, the last one too, while a line break inside an entry stays
    // the bare LF it was.
    QCOMPARE(sql.Text(), QStringLiteral("SELECT *\nFROM n\r\nWHERE 1\r\n"));
    sql.Clear();
    QCOMPARE(sql.Text(), QString());
}

void QueryTest::closingDatabaseClosesQuery() {
    TestDatabase db(Numbers);
    QVERIFY(!db.database.Connected());
    db.open(QStringLiteral("SELECT * FROM n")); // opens the closed database first
    QVERIFY(db.database.Connected());
    // Watched from after the open, so the single signal counted is the one for the close.
    QSignalSpy closed(&db.query, &TDataSet::activeChanged);
    db.database.Close();
    QVERIFY(!db.query.Active());
    QCOMPARE(closed.count(), 1);

    // The query still refers to this database and so tries to connect it again. The connection
    // error reaches the caller of the query's open.
    db.database.SetAliasName(QString());
    QCOMPARE(errorOf([&] { db.open(QStringLiteral("SELECT 1")); }),
             QStringLiteral("Nenhum alias informado para a conexão"));
    QVERIFY(!db.database.Connected());
}

void QueryTest::parameterNames_data() {
    QTest::addColumn<QString>("sql");
    // An empty name means that no parameter was found.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "a = :x"
                           << "x";
    // Only the first name is returned, though :q follows it.
    QTest::newRow("name with digits") << "a = :p_2 AND b = :q"
                                      << "p_2";
    QTest::newRow("accented name") << "a = :código"
                                   << "código";
    // Two colons together are a cast, and the second must not be read as the start of a parameter.
    QTest::newRow("cast") << "SELECT x::text, y::int"
                          << "";
    QTest::newRow("triple colon") << "SELECT a:::b"
                                  << "";
    // The doubled quote stands for one quote inside the string, so the string goes on and :y is
    // still part of it.
    QTest::newRow("in string") << "SELECT ':x', 'it''s :y'"
                               << "";
    // Names can be quoted in three ways, with double quotes, brackets or backticks, and a colon
    // within them is part of the name.
    QTest::newRow("in quoted name") << "SELECT \":x\", [:y], `:z`"
                                    << "";
    QTest::newRow("in comments") << "SELECT 1 -- :x\n/* :y */"
                                 << "";
    QTest::newRow("after comment") << "SELECT 1 -- :x\n, :y"
                                   << "y";
    // A dollar string ends only at the tag that opened it, here $f$; the search goes on after it
    // and finds y.
    QTest::newRow("in dollar string") << "SELECT $f$ :x $f$, :y"
                                      << "y";
    // The bounds of a slice must not give a parameter called 2.
    QTest::newRow("colon then digit") << "SELECT a[1:2]"
                                      << "";
    QTest::newRow("lone colon") << "SELECT : x"
                                << "";
}

void QueryTest::parameterNames() {
    QFETCH(QString, sql);
    QFETCH(QString, name);
    QCOMPARE(firstParameterName(sql), name);
}

QTEST_MAIN(QueryTest)
#include "tst_query.moc"
