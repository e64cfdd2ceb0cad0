#include "platform/data/firebird/FirebirdRowSource.h"

#include "platform/core/Exception.h"
#include "platform/data/ReadOnlyStatement.h"
#include "platform/data/ServerTextValues.h"
#include "platform/engine/FirebirdStatus.h"

#include <QHash>
#include <QSqlDriver>
#include <QStringDecoder>
#include <QTime>
#include <QVariant>
#include <charconv>
#include <cstdlib>
#include <ibase.h>
#include <type_traits>
#include <vector>

using namespace quelvar::core;

static_assert(std::is_same_v<FB_API_HANDLE, quelvar::data::FirebirdHandle>);

namespace quelvar::data {

namespace {

// Dates count days from 1858-11-17, times ten-thousandths of a second.
constexpr qint64 DaysBefore1970 = 40587;
constexpr qint64 MSecsPerDay = 86400000;
constexpr int CharsetNone = 0;
constexpr int CharsetOctets = 1;
constexpr int BlobOfText = 1;

// Transactions that statements on a connection join instead of running in their own.
QHash<FirebirdHandle, FirebirdHandle>& sharedTransactions() {
    static QHash<FirebirdHandle, FirebirdHandle> transactions;
    return transactions;
}

// The character set the alias names. The connection is attached in UTF8 whatever it names, so the server
// turns every text into UTF-8 except one stored with no set at all: only that one is read in the alias's set.
QByteArray aliasCharset(const QSqlDatabase& db) {
    for (const QString& option : db.connectOptions().split(QLatin1Char(';'))) {
        const QString key = option.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.compare(QLatin1String("ISC_DPB_LC_CTYPE"), Qt::CaseInsensitive) == 0)
            return option.section(QLatin1Char('='), 1).trimmed().toUpper().toLatin1();
    }
    return "NONE";
}

bool isUtf8(const QByteArray& charset) {
    return charset == "UTF8" || charset == "UNICODE_FSS";
}

// Firebird's names for the sets that the converters know by another one; a set neither knows is read as
// Latin-1, so no byte is lost.
QByteArray converterName(const QByteArray& charset) {
    if (charset.startsWith("WIN")) return "windows-" + charset.mid(3);
    if (charset.startsWith("ISO8859_")) return "ISO-8859-" + charset.mid(8);
    if (charset.startsWith("DOS")) return "IBM" + charset.mid(3);
    if (charset == "KOI8R") return "KOI8-R";
    if (charset == "KOI8U") return "KOI8-U";
    return charset;
}

// The widest character of a set, in bytes: a fixed text is that many bytes for each declared character.
int widestCharacter(int charsetId) {
    switch (charsetId) {
    case 3: // UNICODE_FSS
        return 3;
    case 4:  // UTF8
    case 69: // GB18030
        return 4;
    case 5:  // SJIS_0208
    case 6:  // EUCJ_0208
    case 44: // KSC_5601
    case 56: // BIG_5
    case 57: // GB_2312
    case 67: // GBK
    case 68: // CP943C
        return 2;
    default:
        return 1;
    }
}

enum class Reading : std::uint8_t {
    Integer,
    Scaled,
    Single,
    Double,
    Date,
    Time,
    Timestamp,
    Boolean,
    FixedText,
    VaryingText,
    FixedBytes,
    VaryingBytes,
    TextBlob,
    Blob,
    Unreadable
};

struct Column {
    Reading reading = Reading::Unreadable;
    int scale = 0;      // decimals of a scaled integer
    int characters = 0; // declared length of a fixed text
    bool noSet = false; // a text stored with no character set, its bytes as they were written
};

Column columnOf(const XSQLVAR& var, TFieldType& type, int& size) {
    Column column;
    const int charset = var.sqlsubtype & 0xff;
    switch (var.sqltype & ~1) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const int storage = var.sqltype & ~1;
        if (var.sqlscale < 0) {
            column.reading = Reading::Scaled;
            column.scale = -var.sqlscale;
            type = ftBCD;
            // The most digits the storage holds: the declared precision is known only to the catalogue.
            size = storage == SQL_SHORT ? 4 : storage == SQL_LONG ? 9 : 18;
        } else {
            column.reading = Reading::Integer;
            type = storage == SQL_SHORT ? ftSmallint : storage == SQL_LONG ? ftInteger : ftLargeint;
        }
        break;
    }
    case SQL_FLOAT:
        column.reading = Reading::Single;
        type = ftFloat;
        break;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        column.reading = Reading::Double;
        type = ftFloat;
        break;
    case SQL_TYPE_DATE:
        column.reading = Reading::Date;
        type = ftDate;
        break;
    case SQL_TYPE_TIME:
        column.reading = Reading::Time;
        type = ftTime;
        break;
    case SQL_TIMESTAMP:
        column.reading = Reading::Timestamp;
        type = ftDateTime;
        break;
    case SQL_BOOLEAN:
        column.reading = Reading::Boolean;
        type = ftBoolean;
        break;
    case SQL_TEXT:
        column.noSet = charset == CharsetNone;
        if (charset == CharsetOctets) {
            column.reading = Reading::FixedBytes;
            type = ftBytes;
        } else {
            column.reading = Reading::FixedText;
            column.characters = std::max(1, var.sqllen / widestCharacter(charset));
            type = ftFixedChar;
        }
        size = var.sqllen;
        break;
    case SQL_VARYING:
        column.noSet = charset == CharsetNone;
        column.reading = charset == CharsetOctets ? Reading::VaryingBytes : Reading::VaryingText;
        type = charset == CharsetOctets ? ftVarBytes : ftString;
        size = var.sqllen;
        break;
    case SQL_BLOB:
        // A text blob's set is where a text's scale would be.
        column.noSet = var.sqlsubtype == BlobOfText && (var.sqlscale & 0xff) == CharsetNone;
        column.reading = var.sqlsubtype == BlobOfText ? Reading::TextBlob : Reading::Blob;
        type = var.sqlsubtype == BlobOfText ? ftMemo : ftBlob;
        break;
    default:
        // Arrays, and the NULL of a bare parameter: nothing here reads them.
        type = ftString;
        break;
    }
    return column;
}

// Room for a value of the column's type in the row buffer.
qsizetype bufferSize(const XSQLVAR& var) {
    switch (var.sqltype & ~1) {
    case SQL_TEXT:
        return var.sqllen;
    case SQL_VARYING:
        return var.sqllen + qsizetype(sizeof(short));
    default:
        return std::max<qsizetype>(var.sqllen, 8);
    }
}

} // namespace

struct FirebirdRowSource::Cursor {
    isc_db_handle db = 0;
    isc_tr_handle transaction = 0;
    bool ownTransaction = false;
    isc_stmt_handle statement = 0;
    std::unique_ptr<XSQLDA, decltype(&std::free)> row{nullptr, &std::free};
    std::vector<Column> columns;
    std::vector<char> buffer;
    std::vector<short> nulls;
    QStringDecoder noSetDecoder; // for texts with no set, when the alias names one other than UTF-8
    QByteArray text;             // a value's bytes turned into UTF-8, or a blob's bytes
    bool procedure = false;      // an executed procedure: its one row of outputs is in the buffer already
    bool done = false;

    ~Cursor() { close(); }

    void allocate(int count) {
        row.reset(static_cast<XSQLDA*>(std::calloc(1, XSQLDA_LENGTH(std::max(count, 1)))));
        if (!row) throw std::bad_alloc();
        row->version = SQLDA_VERSION1;
        row->sqln = short(std::max(count, 1));
    }

    [[noreturn]] void fail(const ISC_STATUS* status) {
        const QString message = engine::firebirdStatusText(status);
        close();
        throw EDatabaseError(message);
    }

    // Frees the statement and ends the transaction it ran in, when it was its own: committed, as the
    // driver does once a result is read.
    void close() {
        ISC_STATUS_ARRAY status;
        if (statement) isc_dsql_free_statement(status, &statement, DSQL_drop);
        statement = 0;
        if (ownTransaction && transaction && isc_commit_transaction(status, &transaction) != 0)
            isc_rollback_transaction(status, &transaction);
        transaction = 0;
        done = true;
    }

    // Buffers for every column the statement returns, in one block that never moves.
    void bind() {
        qsizetype total = 0;
        for (int i = 0; i < row->sqld; ++i)
            total += (bufferSize(row->sqlvar[i]) + 7) & ~qsizetype(7);
        buffer.assign(size_t(total), 0);
        nulls.assign(size_t(row->sqld), 0);
        qsizetype at = 0;
        for (int i = 0; i < row->sqld; ++i) {
            XSQLVAR& var = row->sqlvar[i];
            var.sqldata = buffer.data() + at;
            var.sqlind = &nulls[size_t(i)];
            at += (bufferSize(var) + 7) & ~qsizetype(7);
        }
    }

    bool decodes(const Column& column) const { return column.noSet && noSetDecoder.isValid(); }

    void putText(RowStore& store, const char* bytes, qsizetype size, const Column& column) {
        if (!decodes(column)) return store.putText(bytes, size);
        text = QString(noSetDecoder.decode(QByteArrayView(bytes, size))).toUtf8();
        store.putText(text.constData(), text.size());
    }

    // Fixed text comes padded with blanks to its bytes, several for each character in a multibyte set.
    void putFixedText(RowStore& store, const char* bytes, qsizetype size, const Column& column) {
        const int characters = column.characters;
        if (decodes(column)) {
            QString value = noSetDecoder.decode(QByteArrayView(bytes, size));
            qsizetype end = value.size();
            while (end > characters && value[end - 1] == QLatin1Char(' '))
                --end;
            value.truncate(end);
            text = value.toUtf8();
            return store.putText(text.constData(), text.size());
        }
        qsizetype count = 0;
        for (qsizetype i = 0; i < size; ++i)
            count += (static_cast<unsigned char>(bytes[i]) & 0xc0) != 0x80;
        while (count > characters && size > 0 && bytes[size - 1] == ' ') {
            --size;
            --count;
        }
        store.putText(bytes, size);
    }

    // Reads the whole blob into text; throws with the server's message.
    void readBlob(const ISC_QUAD& id) {
        ISC_STATUS_ARRAY status;
        isc_blob_handle blob = 0;
        ISC_QUAD quad = id;
        if (isc_open_blob2(status, &db, &transaction, &blob, &quad, 0, nullptr) != 0)
            throw EDatabaseError(engine::firebirdStatusText(status));
        text.resize(0);
        char segment[32768];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS r = isc_get_segment(status, &blob, &got, sizeof segment, segment);
            if (r != 0 && r != isc_segment) {
                if (r == isc_segstr_eof) break;
                const QString message = engine::firebirdStatusText(status);
                isc_close_blob(status, &blob);
                throw EDatabaseError(message);
            }
            text.append(segment, got);
        }
        isc_close_blob(status, &blob);
    }

    void putValue(RowStore& store, const XSQLVAR& var, const Column& column) {
        const char* data = var.sqldata;
        switch (column.reading) {
        case Reading::Integer:
        case Reading::Scaled: {
            qint64 value = 0;
            switch (var.sqltype & ~1) {
            case SQL_SHORT:
                value = *reinterpret_cast<const ISC_SHORT*>(data);
                break;
            case SQL_LONG:
                value = *reinterpret_cast<const ISC_LONG*>(data);
                break;
            default:
                value = *reinterpret_cast<const ISC_INT64*>(data);
                break;
            }
            if (column.reading == Reading::Integer) return store.putInt(value);
            return putScaled(store, value, column.scale);
        }
        case Reading::Single: {
            // A single-precision value widened to a double would show digits it never had.
            char digits[32];
            const auto end =
                std::to_chars(digits, digits + sizeof digits, *reinterpret_cast<const float*>(data)).ptr;
            return putServerText(store, ServerTextKind::Float, digits, end - digits);
        }
        case Reading::Double:
            return store.putDouble(*reinterpret_cast<const double*>(data));
        case Reading::Date:
            return store.putDate(*reinterpret_cast<const ISC_DATE*>(data) - DaysBefore1970);
        case Reading::Time: {
            const QTime time =
                QTime::fromMSecsSinceStartOfDay(int(*reinterpret_cast<const ISC_TIME*>(data) / 10));
            const QByteArray value = time.toString(Qt::ISODateWithMs).toLatin1();
            return store.putText(value.constData(), value.size());
        }
        case Reading::Timestamp: {
            const auto* stamp = reinterpret_cast<const ISC_TIMESTAMP*>(data);
            // The server's wall clock, never shifted through our zone.
            return store.putWallDateTime((stamp->timestamp_date - DaysBefore1970) * MSecsPerDay +
                                         stamp->timestamp_time / 10);
        }
        case Reading::Boolean:
            return store.putInt(*reinterpret_cast<const FB_BOOLEAN*>(data) != 0);
        case Reading::FixedText:
            return putFixedText(store, data, var.sqllen, column);
        case Reading::VaryingText:
            return putText(store, data + sizeof(short), *reinterpret_cast<const short*>(data), column);
        case Reading::FixedBytes:
            return store.putBlob(data, var.sqllen);
        case Reading::VaryingBytes:
            return store.putBlob(data + sizeof(short), *reinterpret_cast<const short*>(data));
        case Reading::TextBlob:
            readBlob(*reinterpret_cast<const ISC_QUAD*>(data));
            return putText(store, text.constData(), text.size(), column);
        case Reading::Blob:
            readBlob(*reinterpret_cast<const ISC_QUAD*>(data));
            return store.putBlob(text.constData(), text.size());
        case Reading::Unreadable:
            return store.putNull();
        }
    }

    // A number when a double holds it exactly, else its exact digits.
    static void putScaled(RowStore& store, qint64 value, int scale) {
        const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
        char digits[48];
        char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
        qsizetype length = end - digits;
        char text[48];
        char* p = text;
        if (value < 0) *p++ = '-';
        if (length <= scale) {
            *p++ = '0';
            *p++ = '.';
            for (qsizetype i = length; i < scale; ++i)
                *p++ = '0';
            p = std::copy(digits, end, p);
        } else {
            p = std::copy(digits, end - scale, p);
            *p++ = '.';
            p = std::copy(end - scale, end, p);
        }
        putServerText(store, ServerTextKind::Numeric, text, p - text);
    }
};

FirebirdRowSource::FirebirdRowSource(std::unique_ptr<Cursor> cursor) : cursor_(std::move(cursor)) {
    const XSQLDA& row = *cursor_->row;
    for (int i = 0; i < row.sqld; ++i) {
        const XSQLVAR& var = row.sqlvar[i];
        TFieldType type = ftUnknown;
        int size = 0;
        cursor_->columns.push_back(columnOf(var, type, size));
        const QByteArray name(var.aliasname, var.aliasname_length);
        columns_.append({QString::fromUtf8(name), type, size, cursor_->columns.back().scale});
    }
}

FirebirdRowSource::~FirebirdRowSource() = default;

bool FirebirdRowSource::fetch(RowStore& store) {
    Cursor& c = *cursor_;
    if (c.done) return false;
    if (c.procedure) {
        c.done = true;
    } else {
        ISC_STATUS_ARRAY status;
        const ISC_STATUS r = isc_dsql_fetch(status, &c.statement, SQLDA_VERSION1, c.row.get());
        if (r == 100) {
            c.close();
            return false;
        }
        if (r != 0) c.fail(status);
    }
    store.beginRow();
    for (int i = 0; i < c.row->sqld; ++i) {
        const XSQLVAR& var = c.row->sqlvar[i];
        if ((var.sqltype & 1) && *var.sqlind < 0)
            store.putNull();
        else
            c.putValue(store, var, c.columns[size_t(i)]);
    }
    store.endRow();
    if (c.procedure) c.close();
    return true;
}

FirebirdHandle firebirdHandle(const QSqlDatabase& db) {
    if (!db.isValid() || !db.driver() || !db.isOpen()) return 0;
    // Ours or Qt's driver: both hand over the handle itself, under the name of the integer type it is.
    const char* driver = db.driver()->metaObject()->className();
    if (qstrcmp(driver, "quelvar::engine::FirebirdDriver") != 0 && qstrcmp(driver, "QIBaseDriver") != 0)
        return 0;
    const QVariant handle = db.driver()->handle();
    if (handle.typeId() != QMetaType::UInt) return 0;
    return *static_cast<const FirebirdHandle*>(handle.constData());
}

namespace {

struct Prepared {
    std::unique_ptr<FirebirdRowSource::Cursor> cursor;
    int kind = 0; // isc_info_sql_stmt_*
};

// The statement prepared in the connection's read-only transaction, or in one of its own.
Prepared prepare(const QSqlDatabase& db, const QString& sql) {
    Prepared prepared{std::make_unique<FirebirdRowSource::Cursor>()};
    FirebirdRowSource::Cursor& c = *prepared.cursor;
    c.db = firebirdHandle(db);
    const QByteArray charset = aliasCharset(db);
    if (!isUtf8(charset) && charset != "NONE") {
        c.noSetDecoder = QStringDecoder(converterName(charset).constData());
        if (!c.noSetDecoder.isValid()) c.noSetDecoder = QStringDecoder(QStringDecoder::Latin1);
    }
    const QByteArray statementText = sql.toUtf8();

    ISC_STATUS_ARRAY status;
    if (const FirebirdHandle shared = sharedTransactions().value(c.db)) {
        c.transaction = shared;
    } else {
        if (isc_start_transaction(status, &c.transaction, 1, &c.db, 0, nullptr) != 0) c.fail(status);
        c.ownTransaction = true;
    }
    if (isc_dsql_allocate_statement(status, &c.db, &c.statement) != 0) c.fail(status);
    c.allocate(16);
    if (isc_dsql_prepare(status, &c.transaction, &c.statement, 0, statementText.constData(), SQL_DIALECT_V6,
                         c.row.get()) != 0)
        c.fail(status);
    if (c.row->sqld > c.row->sqln) {
        c.allocate(c.row->sqld);
        if (isc_dsql_describe(status, &c.statement, SQLDA_VERSION1, c.row.get()) != 0) c.fail(status);
    }

    const char item = isc_info_sql_stmt_type;
    char info[16];
    if (isc_dsql_sql_info(status, &c.statement, 1, &item, sizeof info, info) != 0) c.fail(status);
    const int length = isc_vax_integer(info + 1, 2);
    prepared.kind = info[0] == isc_info_sql_stmt_type ? isc_vax_integer(info + 3, short(length)) : 0;
    return prepared;
}

bool yieldsRows(const Prepared& prepared) {
    return prepared.kind == isc_info_sql_stmt_select || prepared.kind == isc_info_sql_stmt_select_for_upd ||
           (prepared.kind == isc_info_sql_stmt_exec_procedure && prepared.cursor->row->sqld > 0);
}

} // namespace

std::unique_ptr<FirebirdRowSource> firebirdOpen(const QSqlDatabase& db, const QString& sql) {
    Prepared prepared = prepare(db, sql);
    FirebirdRowSource::Cursor& c = *prepared.cursor;
    ISC_STATUS_ARRAY status;
    c.bind();
    if (prepared.kind == isc_info_sql_stmt_select || prepared.kind == isc_info_sql_stmt_select_for_upd) {
        if (isc_dsql_execute(status, &c.transaction, &c.statement, SQLDA_VERSION1, nullptr) != 0)
            c.fail(status);
        return std::make_unique<FirebirdRowSource>(std::move(prepared.cursor));
    }
    if (yieldsRows(prepared)) {
        if (isc_dsql_execute2(status, &c.transaction, &c.statement, SQLDA_VERSION1, nullptr, c.row.get()) !=
            0)
            c.fail(status);
        c.procedure = true;
        return std::make_unique<FirebirdRowSource>(std::move(prepared.cursor));
    }
    if (isc_dsql_execute(status, &c.transaction, &c.statement, SQLDA_VERSION1, nullptr) != 0) c.fail(status);
    if (c.ownTransaction && isc_commit_transaction(status, &c.transaction) != 0) c.fail(status);
    return nullptr;
}

void firebirdExec(const QSqlDatabase& db, const QString& sql) {
    // A result's rows are not wanted: dropping it commits the transaction it ran in.
    firebirdOpen(db, sql);
}

QString firebirdRefusal(const QSqlDatabase& db, const QString& sql) {
    return yieldsRows(prepare(db, sql)) ? QString() : returnsNoRows();
}

void firebirdBeginReadOnly(FirebirdHandle db) {
    static const char readOnly[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};
    ISC_STATUS_ARRAY status;
    isc_tr_handle transaction = 0;
    if (isc_start_transaction(status, &transaction, 1, &db, short(sizeof readOnly), readOnly) != 0)
        throw EDatabaseError(engine::firebirdStatusText(status));
    sharedTransactions().insert(db, transaction);
}

void firebirdRollbackReadOnly(FirebirdHandle db) {
    isc_tr_handle transaction = sharedTransactions().take(db);
    ISC_STATUS_ARRAY status;
    if (transaction) isc_rollback_transaction(status, &transaction);
}

} // namespace quelvar::data
