/*
 * Drives the query window against a live PostgreSQL server and checks what its fields, its grid
 * and the workbooks saved from it show for the server's values. Each test builds its own Window
 * from the alias text, queues an answer for the login dialog and connects; Key_F2 then opens a
 * statement's rows in the grid, while Key_F3 runs it without showing any. The window records its
 * modal boxes, so a count of 1 after a query means that only the login appeared and no error. The
 * TypeCase table feeds two tests, one reading values through the fields and one exporting them.
 * Server tables outlive a test, so the tests that change row 2 of tipos set its texto back to NULL
 * at the end.
 */
#include "tests/app/ServerWindow.h"

#include "platform/data/TField.h"
#include "platform/spreadsheet/objects/Registration.h"
#include "tests/support/ChildProcess.h"

#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <charconv>
#include <cmath>

using namespace quelvar::spreadsheet;

namespace {

QString stateFile(const char* name) {
    return fixtureFile(QStringLiteral(QUELVAR_PG_STATE), name);
}

// The appended text begins with a newline so that the [DEMO] header starts a line of its own even
// if the file's text does not end with one.
QString serverAliases() { return stateFile("aliases.ini") + QStringLiteral("\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"); }

// One kind of server value: literals of the type and what the data set gives for each, after a NULL.
struct TypeCase {
    // Used both as the column's alias in the SQL and as the header expected in the exported sheet,
    // so it must be valid as an unquoted alias and survive PostgreSQL's folding to lower case.
    const char* name;
    // Written after :: in a cast, so it may carry a length, as varchar(40) does, or quotes, as
    // "char" does.
    const char* type;
    // SQL source text, not values: strings bring their own single quotes, and a literal may hold a
    // cast of its own, as '1.5'::numeric(20,10) does.
    QStringList literals;
    TFieldType fieldType;
    // Parallel to literals: values[i] is what literals[i] must give, written as a kind, a colon
    // and the text. The NULL that caseRows puts first has no entry here.
    QStringList values;
};

// Timestamps with a zone are shown in the session's zone, set to this one before they are read.
const char* const SessionZone = "SET TIME ZONE 'America/Sao_Paulo'";

// Built once, on the first call, so the references handed out stay valid and an index names the
// same case in the data function and in the test. The index also fixes the case's column in the
// exported sheet.
const QList<TypeCase>& typeCases() {
    // A value that the field's own kind cannot hold is expected as the server's text:
    // 13:45:30.123456 has microseconds where a QTime stops at milliseconds, and infinity is no
    // date. Zoned timestamps are expected in the session's zone: 13:45:30+05:30 is 08:15:30 UTC,
    // so 05:15:30 at -03:00, while 12:00 UTC in December 2018 becomes 10:00 at -02:00, summer time
    // being in force.
    static const QList<TypeCase> cases{
        {"pequeno", "int2", {"12", "-32768", "32767"}, ftSmallint, {"int:12", "int:-32768", "int:32767"}},
        {"inteiro", "int4", {"123456", "-2147483648", "2147483647"}, ftInteger,
         {"int:123456", "int:-2147483648", "int:2147483647"}},
        {"grande", "int8", {"42", "-9223372036854775808", "9223372036854775807"}, ftLargeint,
         {"int:42", "int:-9223372036854775808", "int:9223372036854775807"}},
        {"decimal", "numeric",
         {"1234.567", "123456789012345678901234567890", "12345678901234567890.123", "'12345.1234567891'::numeric(20,10)",
          "'1.5'::numeric(20,10)", "'1234567890.1234567890'::numeric(20,10)", "-0.000000000000000000001", "'NaN'"},
         ftBCD,
         {"double:1234.567", "text:123456789012345678901234567890", "text:12345678901234567890.123",
          "double:12345.1234567891", "double:1.5", "text:1234567890.1234567890", "double:-1e-21", "text:NaN"}},
        {"real8", "float8", {"3.25", "'1.7976931348623157e308'", "'5e-324'", "'NaN'", "'Infinity'", "'-Infinity'"},
         ftFloat,
         {"double:3.25", "double:1.7976931348623157e+308", "double:5e-324", "text:NaN", "text:Infinity",
          "text:-Infinity"}},
        {"real4", "float4", {"1.1", "'3.4028235e38'", "'NaN'"}, ftFloat,
         {"double:1.1", "double:3.4028235e+38", "text:NaN"}},
        {"logico", "bool", {"true", "false"}, ftBoolean, {"bool:true", "bool:false"}},
        {"dia", "date", {"'2024-03-15'", "'1899-12-31'", "'infinity'", "'-infinity'", "'0044-03-15 BC'", "'5874897-12-31'"},
         ftDate,
         {"date:2024-03-15", "date:1899-12-31", "text:infinity", "text:-infinity", "text:0044-03-15 BC",
          "text:5874897-12-31"}},
        {"hora", "time", {"'13:45:30'", "'23:59:59.999'", "'13:45:30.123456'", "'24:00:00'"}, ftTime,
         {"time:13:45:30.000", "time:23:59:59.999", "text:13:45:30.123456", "text:24:00:00"}},
        {"horatz", "timetz", {"'13:45:30+02'", "'00:00:00-12:30'"}, ftString,
         {"text:13:45:30+02", "text:00:00:00-12:30"}},
        {"momento", "timestamp",
         {"'2024-03-15 13:45:30'", "'2024-03-15 13:45:30.5'", "'2024-03-15 13:45:30.123456'", "'infinity'",
          "'-infinity'", "'4713-01-01 00:00:00 BC'"},
         ftDateTime,
         {"datetime:2024-03-15T13:45:30.000", "datetime:2024-03-15T13:45:30.500", "text:2024-03-15 13:45:30.123456",
          "text:infinity", "text:-infinity", "text:4713-01-01 00:00:00 BC"}},
        {"momentotz", "timestamptz",
         {"'2024-03-15 13:45:30+05:30'", "'2018-12-01 12:00:00+00'", "'infinity'", "'-infinity'"}, ftTimeStamp,
         {"datetime:2024-03-15T05:15:30.000-03:00", "datetime:2018-12-01T10:00:00.000-02:00", "text:infinity",
          "text:-infinity"}},
        {"intervalo", "interval", {"'1 year 2 mons 3 days 04:05:06.789'", "'-178000000 years'"}, ftString,
         {"text:1 year 2 mons 3 days 04:05:06.789", "text:-178000000 years"}},
        {"texto", "text", {"'Ação à vista'", "''", "' espaços '"}, ftMemo,
         {"text:Ação à vista", "text:", "text: espaços "}},
        {"variavel", "varchar(40)", {"'São Paulo'"}, ftString, {"text:São Paulo"}},
        {"fixo", "char(5)", {"'abc'"}, ftFixedChar, {"text:abc  "}},
        {"letra", "\"char\"", {"'x'"}, ftFixedChar, {"text:x"}},
        {"nome", "name", {"'pg_class'"}, ftString, {"text:pg_class"}},
        {"uid", "uuid", {"'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'"}, ftString,
         {"text:a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}},
        {"doc", "json", {"'{\"a\": [1,  2]}'"}, ftString, {"text:{\"a\": [1,  2]}"}},
        {"docb", "jsonb", {"'{\"b\":1, \"a\":[1,2]}'"}, ftString, {"text:{\"a\": [1, 2], \"b\": 1}"}},
        {"marcado", "xml", {"'<a>x</a>'"}, ftString, {"text:<a>x</a>"}},
        {"endereco", "inet", {"'192.168.0.1/24'", "'::1'"}, ftString, {"text:192.168.0.1/24", "text:::1"}},
        {"rede", "cidr", {"'10.0.0.0/8'"}, ftString, {"text:10.0.0.0/8"}},
        {"placa", "macaddr", {"'08:00:2B:01:02:03'"}, ftString, {"text:08:00:2b:01:02:03"}},
        {"dinheiro", "money", {"1234.56", "'-92233720368547758.08'"}, ftString,
         {"text:$1,234.56", "text:-$92,233,720,368,547,758.08"}},
        {"bits", "bit varying", {"B'101'", "B''"}, ftString, {"text:101", "text:"}},
        {"humor", "humor", {"'feliz'"}, ftString, {"text:feliz"}},
        {"par", "par", {"ROW(1, 'x y')"}, ftString, {"text:(1,\"x y\")"}},
        {"lista", "int[]", {"'{}'", "'{1,NULL,3}'"}, ftString, {"text:{}", "text:{1,NULL,3}"}},
        {"textos", "text[]", {"ARRAY['a b', 'c']"}, ftString, {"text:{\"a b\",c}"}},
        {"faixa", "int4range", {"'[1,5)'", "'empty'"}, ftString, {"text:[1,5)", "text:empty"}},
        {"funcao", "regproc", {"'boolin'"}, ftString, {"text:boolin"}},
        {"classe", "regclass", {"'pg_class'"}, ftString, {"text:pg_class"}},
        {"tipo", "regtype", {"'int4'"}, ftString, {"text:integer"}},
        {"objeto", "oid", {"16", "4294967295"}, ftString, {"text:16", "text:4294967295"}},
        {"binario", "bytea", {"'\\x00ff10'", "''"}, ftBlob, {"blob:00ff10", "blob:"}},
    };
    return cases;
}

// The case's values, NULL first, as rows (n, v) in order.
QString caseRows(const TypeCase& c) {
    // The NULL is cast like the other rows, so all rows of the VALUES list agree on one type and
    // the column takes exactly that type.
    QStringList rows{QStringLiteral("(1, NULL::%1)").arg(QLatin1String(c.type))};
    // Numbering goes on from 2, since row 1 is the NULL: int2 begins (1, NULL::int2), (2,
    // (12)::int2), (3, (-32768)::int2). The parentheses matter because :: binds tighter than a
    // minus sign; without them 32768 would be cast first and overflow int2.
    for (int i = 0; i < c.literals.size(); ++i)
        rows << QStringLiteral("(%1, (%2)::%3)").arg(i + 2).arg(c.literals[i], QLatin1String(c.type));
    // The outer parentheses let callers use the text as a table in FROM and name its columns with
    // AS x(n, v).
    return QStringLiteral("(VALUES ") + rows.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// The rows of a query as the server writes them, through psql, its session set as ours: UTF8 asked for at
// start-up, nothing SET afterwards.
QList<QStringList> psqlCsv(const QString& sql) {
    // The first row returned is the header line. NULL and the empty string both come back as an
    // empty field, since psql prints nothing for a NULL.
    QProcess psql;
    // Starts from the full system environment, so that psql is still found through PATH, and adds
    // to it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Passing the password this way keeps psql from prompting for it, which would leave the test
    // waiting.
    env.insert(QStringLiteral("PGPASSWORD"), stateFile("password"));
    env.insert(QStringLiteral("PGCLIENTENCODING"), QStringLiteral("UTF8"));
    psql.setProcessEnvironment(env);
    // -X skips any psqlrc, whose settings could alter the session or the output, and -q drops
    // messages that would mix with the rows.
    psql.start(QStringLiteral("psql"), {"-X", "-q", "--csv", "-h", "127.0.0.1", "-p", stateFile("port"), "-U",
                                        "quelvar_test", "-d", "quelvar", "-c", sql});
    // A non-empty text says why psql did not finish within the 60 seconds. The caller then gets an
    // empty list, which its check on the number of rows turns into a failure.
    if (const QString unfinished = waitForEnd(psql, 60000); !unfinished.isEmpty()) {
        qWarning().noquote() << unfinished;
        return {};
    }
    const QString text = QString::fromUtf8(psql.readAllStandardOutput());
    // A small CSV reader with one bit of state, quoted. Outside quotes a comma ends the field and
    // a newline ends the row; inside them both are plain data, which matters for catalog columns
    // holding source text of several lines.
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one quote, and ++i steps over the second so
            // that it is not taken for the closing one: "a ""b""" reads as a "b".
            if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) field += text[++i];
            else if (c == QLatin1Char('"')) quoted = false;
            else field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            // The exchange moves the field into the row and leaves it empty for the next, so two
            // commas in a row give an empty field and columns keep their positions.
            row << std::exchange(field, QString());
        } else if (c == QLatin1Char('\n')) {
            // A row is added only when its newline is met; psql ends the last row with one too.
            row << std::exchange(field, QString());
            rows << std::exchange(row, QStringList());
        } else {
            field += c;
        }
    }
    return rows;
}

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT

    QString password_;

    // Queues the login's answer before connecting, because the dialog opens while connectTo is
    // running. Afterwards one box has been recorded, the count later checks build on. Within this
    // class the name hides QObject::connect, so a signal connection here would have to be written
    // with QObject:: in front.
    void connect(Window& w, const QString& password) {
        w.modals.thenAnswer(logIn(password));
        w.connectTo(QStringLiteral("SERVIDOR"));
    }

private slots:
    // Qt Test runs this once before the tests, and a failure here skips them all, so a server that
    // did not start is reported once instead of by each test.
    void initTestCase() {
        registerSpreadsheetApplication();
        password_ = stateFile("password");
        QVERIFY2(!password_.isEmpty(), "the PostgreSQL test server did not start");
    }

    void serverAliasIsNotListedButConnects() {
        Window w(serverAliases());
        // The alias must be missing from the combo box and still be accepted by connectTo below.
        QCOMPARE(w.form->AliasCombo->findText(QStringLiteral("SERVIDOR")), -1);
        // Filled through the pointer given to logIn while the dialog is answered, so it has to
        // stay in scope until connectTo returns.
        QString shown;
        w.modals.thenAnswer(logIn(password_, &shown));
        w.connectTo(QStringLiteral("SERVIDOR"));
        QCOMPARE(w.modals.boxes().size(), 1);
        QCOMPARE(w.modals.boxes().first().caption, QStringLiteral("Database Login"));
        QCOMPARE(shown, QStringLiteral("@Conecta|quelvar_test|masked"));
        // The button's text tells the two states apart: Desconectar once connected, Conectar after
        // a failed login.
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
        QVERIFY(w.form->btn1->isEnabled());
    }

    void failedLoginsShowTheServersMessage_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fragment"); // part of the server's or the login's message
        // The password is left empty for a cancelled login, since none is typed; the test then
        // skips its check that the password stays out of the message.
        QTest::newRow("cancelled") << "SERVIDOR" << true << "" << "Não é possível conectar com o banco de dados '@Conecta'";
        // The fragments are details the failure has to mention: the user's name when the password
        // is refused, the host's address when nothing answers.
        QTest::newRow("wrong password") << "SERVIDOR" << false << "senha-errada-123" << "quelvar_test";
        QTest::newRow("unreachable port") << "DESLIGADO" << false << "qualquer-coisa-9" << "127.0.0.1";
    }
    void failedLoginsShowTheServersMessage() {
        QFETCH(QString, alias);
        QFETCH(bool, cancel);
        QFETCH(QString, password);
        QFETCH(QString, fragment);
        Window w(serverAliases());
        // Cancelling rejects the dialog outright, without filling in anything.
        if (cancel) w.modals.thenAnswer([](QDialog&) { return int(QDialog::Rejected); });
        else w.modals.thenAnswer(logIn(password));
        w.connectTo(alias);
        // The login dialog and then the error box, so the last one is the error.
        QCOMPARE(w.modals.boxes().size(), 2);
        const auto box = w.modals.boxes().last();
        QCOMPARE(box.caption, QStringLiteral("Erro"));
        // The fixed text is followed by the alias and a carriage return. The size check after it
        // requires something more behind this prefix, so an error box without a reason fails.
        const QString prefix = QStringLiteral("Não foi Possivel Conectar ao Banco de Dados: ") + alias + QChar(13);
        QVERIFY2(box.text.startsWith(prefix) && box.text.size() > prefix.size(), qPrintable(box.text));
        QVERIFY2(box.text.contains(fragment), qPrintable(box.text));
        // Asked only for a non-empty password, because every string contains the empty one.
        if (!password.isEmpty()) QVERIFY2(!box.text.contains(password), "the password must never be shown");
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
        QVERIFY(w.form->AliasCombo->currentText().isEmpty());
    }

    void everyTypeAndItsNull() {
        Window w(serverAliases());
        connect(w, password_);
        // Relies on two rows of tipos in id order: the first filled, the second NULL in every
        // column but id.
        w.run(QStringLiteral("SELECT * FROM tipos ORDER BY id"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        TQuery* q = w.form->qryExecuta;
        const QList<QPair<QString, TFieldType>> expected{
            {"id", ftInteger},     {"pequeno", ftSmallint}, {"inteiro", ftInteger}, {"grande", ftLargeint},
            {"real8", ftFloat},    {"texto", ftMemo},       {"dia", ftDate},        {"hora", ftTime},
            {"momento", ftDateTime}, {"momentotz", ftTimeStamp}, {"logico", ftBoolean}, {"binario", ftBlob},
        };
        // Mismatches are gathered and reported together, so one run names all the fields whose
        // type is wrong.
        QStringList wrong;
        for (const auto& [name, type] : expected)
            if (q->FieldByName(name)->DataType() != type)
                wrong << QStringLiteral("%1 is %2").arg(name).arg(int(q->FieldByName(name)->DataType()));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        q->First();
        // This is 2^53 + 1, the first whole number a double cannot hold. Had the value passed
        // through a double on its way, it would read 9007199254740992.
        QCOMPARE(q->FieldByName("grande")->Value().toLongLong(), 9007199254740993LL);
        QCOMPARE(q->FieldByName("decimal")->Value().toDouble(), 1234.567);
        QCOMPARE(q->FieldByName("texto")->Value().toString(), QStringLiteral("Ação à vista"));
        // Trimmed because char(n) pads its values with spaces; the padding itself is checked by
        // the fixo case of typeCases.
        QCOMPARE(q->FieldByName("fixo")->Value().toString().trimmed(), QStringLiteral("abc"));
        QCOMPARE(q->FieldByName("dia")->Value().toDate(), QDate(2024, 3, 15));
        QCOMPARE(q->FieldByName("hora")->Value().toTime(), QTime(13, 45, 30));
        QCOMPARE(q->FieldByName("logico")->Value().toBool(), true);
        QVERIFY(q->FieldByName("uid")->Value().toString().contains(QStringLiteral("a0eebc99")));
        QVERIFY(q->FieldByName("doc")->Value().toString().contains(QStringLiteral("[1, 2]")));
        q->Next();
        // Starts at 1 because field 0 is id, which the second row does have.
        for (int i = 1; i < q->FieldCount(); ++i)
            QVERIFY2(q->Fields(i)->IsNull(), qPrintable(q->Fields(i)->FieldName()));
        // Cells are addressed by row and then column, both from 0: a NULL shows as empty text, and
        // column 9 of the first row is the date, shown day first.
        QCOMPARE(w.cell(1, 1), QString());
        QCOMPARE(w.cell(0, 9), QStringLiteral("15/03/2024"));
    }

    void scaledDecimalsShowTheirScale_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        // Each query returns one row with one column, so the test need only look at cell (0, 0).
        // The grid writes a decimal comma, and a declared scale adds zeros: 27.8 as numeric(10,2)
        // becomes 27,80.
        QTest::newRow("numeric(10,2)") << "SELECT 27.8::numeric(10,2) AS v"
                                       << "27,80";
        QTest::newRow("numeric(12,3), a column") << "SELECT decimal AS v FROM tipos WHERE id = 1"
                                                 << "1234,567";
        QTest::newRow("numeric(6,4), whole") << "SELECT 3::numeric(6,4) AS v"
                                             << "3,0000";
        QTest::newRow("negative") << "SELECT (-0.5)::numeric(5,2) AS v"
                                  << "-0,50";
        // Twenty digits are more than a double can carry, so this text can match only if the
        // digits reach the grid without passing through one.
        QTest::newRow("past 15 digits") << "SELECT 123456789012345678.9::numeric(20,2) AS v"
                                        << "123456789012345678,90";
        // With no declared scale there is nothing to pad to, and the digits stay as written.
        QTest::newRow("no scale declared") << "SELECT 27.8::numeric AS v"
                                           << "27,8";
    }
    // The grid shows a decimal with the digits its type declares.
    void scaledDecimalsShowTheirScale() {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        Window w(serverAliases());
        connect(w, password_);
        w.run(sql, Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), text);
    }

    void castsRunAndUpdatesReachTheServer() {
        Window w(serverAliases());
        connect(w, password_);
        // The two casts check that :: and the name after it reach the server unchanged.
        w.run(QStringLiteral("SELECT id::text AS t, '2024-01-02'::date AS d FROM tipos WHERE id = 1"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), QStringLiteral("1"));
        w.run(QStringLiteral("UPDATE tipos SET texto = 'mudou' WHERE id = 2"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        // Running a statement with F3 leaves the grid without the columns of the earlier SELECT.
        QCOMPARE(w.gridColumns(), 0);
        // Reads the row back with a new query, so the change is seen as the server holds it.
        w.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 2"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("mudou"));
        // Restores the NULL that everyTypeAndItsNull expects in row 2.
        w.run(QStringLiteral("UPDATE tipos SET texto = NULL WHERE id = 2"), Qt::Key_F3);
    }

    void largeResultOpensWithoutFetchingEveryRow() {
        Window w(serverAliases());
        connect(w, password_);
        w.run(QStringLiteral("SELECT * FROM grande ORDER BY id"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        // Checked before RecordCount is called, so that asking for the total cannot affect the
        // number of rows fetched by opening alone.
        QVERIFY2(w.form->qryExecuta->fetchedCount() < 10000,
                 qPrintable(QString::number(w.form->qryExecuta->fetchedCount())));
        QCOMPARE(w.form->qryExecuta->RecordCount(), 200000);
    }

    void savesServerRowsWithTheirTypes() {
        Window w(serverAliases());
        connect(w, password_);
        // The order of this list fixes the sheet's columns: id is A, grande B, decimal C, and so
        // on to binario in I. Row 1 holds the names, row 2 the filled record and row 3 the one
        // with NULLs, whose id is 2.
        w.run(QStringLiteral("SELECT id, grande, decimal, real8, texto, dia, momento, logico, binario FROM tipos "
                             "ORDER BY id"),
              Qt::Key_F2);
        const QString target = saveResults(w, QStringLiteral("servidor.xls"));
        QCOMPARE(w.modals.boxes().size(), 2); // login and save dialog, no error
        const QString expect = w.aliases.path(QStringLiteral("expect.json"));
        QFile json(expect);
        QVERIFY(json.open(QIODevice::WriteOnly));
        // 16 significant digits do not fit a number cell: the big integer goes in as text, every digit kept.
        json.write(R"({"Plan1": {"A1": "id", "I1": "binario", "A2": 1, "B2": "9007199254740993", "C2": 1234.567,
            "D2": 3.25, "E2": "Ação à vista", "F2": {"date": "2024-03-15T00:00:00"},
            "G2": {"date": "2024-03-15T13:45:30"}, "H2": true, "I2": null, "A3": 2, "B3": null, "F3": null}})");
        // Closed before the checker runs, so that buffered text is on disk when the other process
        // reads it.
        json.close();
        QString output;
        // Only the end of the checker's output goes into the failure message.
        QVERIFY2(xlscheck(target, &output, {QStringLiteral("--expect"), expect}) == 0, qPrintable(output.right(3000)));
    }

    void everyTypeKeepsItsValue_data() {
        // The rows carry just an index into typeCases, which spares making TypeCase known to Qt's
        // meta-type system; the SQL type serves as the row's name.
        QTest::addColumn<int>("index");
        for (int i = 0; i < typeCases().size(); ++i)
            QTest::newRow(typeCases()[i].type) << i;
    }
    void everyTypeKeepsItsValue() {
        QFETCH(int, index);
        const TypeCase& c = typeCases()[index];
        Window w(serverAliases());
        connect(w, password_);
        // Has to run on the same connection and before the SELECT, as the setting lives in the
        // session; otherwise zoned timestamps would follow the server's default zone.
        w.run(QLatin1String(SessionZone), Qt::Key_F3);
        w.run(QStringLiteral("SELECT v AS %1 FROM %2 AS x(n, v) ORDER BY n").arg(QLatin1String(c.name), caseRows(c)),
              Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        TQuery* q = w.form->qryExecuta;
        QCOMPARE(q->Fields(0)->DataType(), c.fieldType);
        QStringList seen;
        for (q->First(); !q->Eof(); q->Next())
            seen << describe(q->Fields(0)->Value());
        // Comparing whole lists also catches a missing, extra or misplaced row. The leading null
        // is the row numbered 1 by caseRows.
        QCOMPARE(seen, QStringList{"null"} + c.values);
    }

    // Every case's values side by side in one result, saved and read back by the independent readers.
    void everyTypeExportsItsValue() {
        // Cases differ in length, so the longest sets the number of rows generated below. Each
        // counts one more for its NULL: numeric, with eight values, gives 9.
        qsizetype rows = 0;
        QStringList columns, joins;
        QJsonObject cells;
        for (int i = 0; i < typeCases().size(); ++i) {
            const TypeCase& c = typeCases()[i];
            rows = std::max(rows, c.values.size() + 1);
            columns << QStringLiteral("c%1.v AS %2").arg(i).arg(QLatin1String(c.name));
            // A LEFT JOIN keeps the generated row when a case has run out of values, leaving NULL
            // in its column. The case's text is put in before the number, so a literal must not
            // contain a percent sign followed by a digit: the later arg calls would take it for a
            // place to fill.
            joins << QStringLiteral("LEFT JOIN %1 AS c%2(n, v) ON c%2.n = g.n").arg(caseRows(c)).arg(i);
            cells.insert(XlsFile::cellName(0, i), QLatin1String(c.name));
            // Row 0 of the sheet is the header, so the NULL (r = 0) lands in row 1 and values[r -
            // 1] in row r + 1. Cells below a shorter case's last value get no expectation.
            for (int r = 0; r <= c.values.size(); ++r)
                cells.insert(XlsFile::cellName(r + 1, i), r ? expectedCell(c.values[r - 1]) : QJsonValue::Null);
        }
        Window w(serverAliases());
        connect(w, password_);
        // The expected timestamps are the ones everyTypeKeepsItsValue uses, so the zone must be
        // set here as well.
        w.run(QLatin1String(SessionZone), Qt::Key_F3);
        w.run(QStringLiteral("SELECT %1 FROM generate_series(1, %2) AS g(n) %3 ORDER BY g.n")
                  .arg(columns.join(QStringLiteral(", ")))
                  .arg(rows)
                  .arg(joins.join(QLatin1Char(' '))),
              Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        const QString target = saveResults(w, QStringLiteral("tipos.xls"));
        QVERIFY2(w.modals.boxes().size() == 2, qPrintable(w.modals.texts()));
        QFile json(w.aliases.path(QStringLiteral("tipos.json")));
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(QJsonObject{{"Plan1", cells}}).toJson());
        json.close();
        QString output;
        QVERIFY2(xlscheck(target, &output, {QStringLiteral("--expect"), json.fileName()}) == 0,
                 qPrintable(output.right(3000)));
    }

    // Tables no one here wrote: every exported cell says what psql shows for it.
    void catalogsExportAsTheServerWritesThem_data() {
        // Rows are matched by position between two separate sessions, so every query needs an
        // ORDER BY that leaves no ties.
        QTest::addColumn<QString>("sql");
        QTest::newRow("pg_proc") << "SELECT * FROM pg_catalog.pg_proc ORDER BY oid";
        QTest::newRow("pg_type") << "SELECT * FROM pg_catalog.pg_type ORDER BY oid";
        QTest::newRow("pg_attribute") << "SELECT * FROM pg_catalog.pg_attribute ORDER BY attrelid, attnum";
        // Each client gives the server its own name.
        QTest::newRow("pg_settings")
            << "SELECT * FROM pg_catalog.pg_settings WHERE name <> 'application_name' ORDER BY name";
    }
    void catalogsExportAsTheServerWritesThem() {
        QFETCH(QString, sql);
        Window w(serverAliases());
        connect(w, password_);
        w.run(sql, Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        TQuery* q = w.form->qryExecuta;
        const QString target = saveResults(w, QStringLiteral("catalogo.xls"));
        QVERIFY2(w.modals.boxes().size() == 2, qPrintable(w.modals.texts()));
        const QList<QStringList> server = psqlCsv(sql);
        // Guards against an empty list from a failed psql, which would leave nothing to compare.
        QVERIFY(server.size() > 100);
        // The extra row is psql's header line.
        QCOMPARE(server.size(), q->RecordCount() + 1);
        // The server's text is the expected cell: numbers and booleans as the values that text names.
        QJsonObject cells;
        // Row 0 holds the column names, expected as plain text whatever the column's type; the
        // conversions below therefore ask for r > 0.
        for (int r = 0; r < server.size(); ++r) {
            for (int c = 0; c < server[r].size(); ++c) {
                const TFieldType type = q->Fields(c)->DataType();
                const QString& text = server[r][c];
                QJsonValue cell = text;
                if (r > 0 && type == ftBlob) continue; // not exported
                // psql writes booleans as t and f, while the sheet holds real booleans.
                if (r > 0 && type == ftBoolean) cell = text == QLatin1String("t");
                double number;
                const QByteArray bytes = text.toLatin1();
                // from_chars ignores the locale, so a point is always the decimal sign. For an
                // empty field it reports an error and leaves number unset.
                const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), number);
                // The order counts: number is read only once ec shows that it was set. The text
                // must be consumed to its end and be finite, as from_chars also accepts nan and
                // inf. At most 15 characters, sign and point included, keeps within the digits a
                // double holds exactly enough to give back: 9007199254740993 has 16 and stays
                // text.
                const bool exactNumber = ec == std::errc() && end == bytes.constData() + bytes.size() &&
                                         std::isfinite(number) && bytes.size() <= 15;
                if (r > 0 && isNumericFieldType(type) && exactNumber) cell = number;
                cells.insert(XlsFile::cellName(r, c), cell);
            }
        }
        QFile json(w.aliases.path(QStringLiteral("catalogo.json")));
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.write(QJsonDocument(QJsonObject{{"Plan1", cells}}).toJson(QJsonDocument::Compact));
        json.close();
        // FreeXL refuses any workbook holding a text above about 16 KB, as pg_proc's longest is.
        QString output;
        // The failure message starts at the checker's [expect] section, where differing cells are
        // listed.
        QVERIFY2(xlscheck(target, &output, {"--expect", json.fileName(), "--skip", "freexl"}) == 0,
                 qPrintable(output.mid(output.indexOf(QLatin1String("[expect]")), 3000)));
    }

    // What cannot be a cursor still runs as before, a result closed half-read leaves the connection free, and a
    // transaction begun by the user is neither ended nor spoilt.
    void statementsWithoutRowsAndTransactions() {
        Window w(serverAliases());
        connect(w, password_);
        // Gives an empty text while the login is the only box, so the login is not mistaken for an
        // error message.
        auto lastBox = [&] { return w.modals.boxes().size() > 1 ? w.modals.boxes().last().text : QString(); };
        // The box reports that no rows came back, yet the update does take effect: the text is
        // read further down with a mark added to it.
        w.run(QStringLiteral("UPDATE tipos SET texto = 'por F2' WHERE id = 2"), Qt::Key_F2);
        QCOMPARE(lastBox(), QStringLiteral("Erro ao criar handle do cursor."));
        // An empty statement yields no rows, as on any other engine; run by F3 it does nothing at all.
        for (const QString& empty : {QString(), QStringLiteral("  \n -- nada\n")}) {
            // Counted afresh for each text: F2 must add exactly one box and F3 none.
            const qsizetype before = w.modals.boxes().size();
            w.run(empty, Qt::Key_F2);
            QCOMPARE(w.modals.boxes().size(), before + 1);
            QCOMPARE(lastBox(), QStringLiteral("Erro ao criar handle do cursor."));
            w.run(empty, Qt::Key_F3);
            QCOMPARE(w.modals.boxes().size(), before + 1);
        }
        // From here on errors are counted against this number, whatever the steps above added.
        const qsizetype boxes = w.modals.boxes().size();
        // With two statements in one text, the grid shows the rows of the last.
        w.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 2; SELECT 'dois' AS segundo"), Qt::Key_F2);
        QCOMPARE(w.modals.boxes().size(), boxes);
        QCOMPARE(w.cell(0, 0), QStringLiteral("dois"));
        // RETURNING makes an UPDATE yield rows, so F2 opens it like a SELECT. The single mark in
        // the result also shows that the statement ran only once.
        w.run(QStringLiteral("UPDATE tipos SET texto = texto || '!' WHERE id = 2 RETURNING texto"), Qt::Key_F2);
        QCOMPARE(w.modals.boxes().size(), boxes);
        QCOMPARE(w.cell(0, 0), QStringLiteral("por F2!"));

        // Half-read, then closed by the next statement; VACUUM refuses to run inside a transaction.
        w.run(QStringLiteral("SELECT * FROM grande"), Qt::Key_F2);
        // Confirms that rows are still waiting on the server; without that, the next step would
        // not test closing a half-read result.
        QVERIFY(!w.form->qryExecuta->fetchedAll());
        w.run(QStringLiteral("VACUUM tipos"), Qt::Key_F3);
        QCOMPARE(w.modals.boxes().size(), boxes);

        w.run(QStringLiteral("BEGIN"), Qt::Key_F3);
        w.run(QStringLiteral("SELECT * FROM grande"), Qt::Key_F2);
        // An error inside a transaction makes PostgreSQL refuse further statements until it is
        // rolled back. The SELECT after this one succeeds only if the failed attempt to open a
        // cursor did not leave the user's transaction in that state.
        w.run(QStringLiteral("UPDATE tipos SET texto = 'desfeito' WHERE id = 2"), Qt::Key_F2);
        QCOMPARE(lastBox(), QStringLiteral("Erro ao criar handle do cursor."));
        w.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 2"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("desfeito"));
        w.run(QStringLiteral("ROLLBACK"), Qt::Key_F3);
        w.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 2"), Qt::Key_F2);
        // The value from before BEGIN is back, so the update belonged to the user's transaction
        // and nothing had committed it early.
        QCOMPARE(w.cell(0, 0), QStringLiteral("por F2!"));
        w.run(QStringLiteral("UPDATE tipos SET texto = NULL WHERE id = 2"), Qt::Key_F3);
        // One box more than the baseline: the cursor error of the UPDATE run inside the
        // transaction.
        QCOMPARE(w.modals.boxes().size(), boxes + 1);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output must be included after
// it for the test to link.
QTEST_MAIN(TestPostgres)
#include "tst_postgres.moc"
