/*
 * Checks how an alias file is read and how its entries reach the database drivers. Text goes
 * through AliasFile::parse or load, which yields good aliases plus a list of problems, and the
 * aliases then feed Connector, the libpq parameter builder, the fixed-field list cursor and the
 * lookup of local database files. Another group of tests joins ODBC connection strings and parses
 * them back. Errors arrive as Exception messages, which are compared by fragment or whole, so
 * rewording a message can fail a test. The tests share no members, but the QSqlDatabase connection
 * names they use are global to the process.
 */
#include "platform/core/Exception.h"
#include "platform/engine/AliasFile.h"
#include "platform/engine/Connector.h"
#include "platform/engine/DatabaseFiles.h"
#include "platform/engine/DatabaseList.h"
#include "platform/engine/OdbcConnectionString.h"
#include "platform/engine/PgDriver.h"
#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quelvar::core;
using namespace quelvar::engine;

namespace {

// QVERIFY returns from the function it stands in, so a file that can't be opened marks the test as
// failed but the caller still runs on. The bytes are flushed when f is destroyed at the end, so
// the file is complete once this returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Runs f and turns a thrown Exception into its message; a null string means nothing was thrown,
// which is why tests compare with QString() or isEmpty(). Exceptions of other types pass through
// and end the test.
QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the rows for
// the slot of the same name. The rows are fetched by column name, so a renamed column has to
// change in both.
class TestEngine : public QObject {
    Q_OBJECT

private slots:
    // A relative PATH is joined to the directory of the alias file, so sub/demo.db in
    // /etc/q/aliases.ini gives /etc/q/sub/demo.db. The text mixes LF and CRLF endings and has
    // blanks around one '=' and after its value; none of these may end up in a value.
    void parsesSectionsAndResolvesPaths() {
        const AliasFile file =
            AliasFile::parse(QStringLiteral("/etc/q/aliases.ini"),
                             QStringLiteral("; comment\n[DEMO]\nTYPE=STANDARD\nPATH=sub/demo.db\n"
                                            "DESCRIPTION = Banco de demonstração \n\n"
                                            "[Vendas Sul]\r\nTYPE=POSTGRESQL\r\nSERVER NAME=db\r\n"
                                            "user name=joão\r\n"));
        QCOMPARE(file.aliases().size(), 2);
        const AliasDefinition demo = file.aliases()[0];
        QCOMPARE(demo.driverType, QStringLiteral("STANDARD"));
        QCOMPARE(demo.physicalPath, QStringLiteral("/etc/q/sub/demo.db"));
        QCOMPARE(demo.description, QStringLiteral("Banco de demonstração"));
        // The section is written "Vendas Sul", so this look-up succeeds only if names are compared
        // without regard to case.
        const auto vendas = file.find(QStringLiteral("VENDAS SUL"));
        QVERIFY(vendas);
        QCOMPARE(vendas->userName(), QStringLiteral("joão"));
        // For a server type physicalPath is the SERVER NAME as written; joining it to the file's
        // directory, as is done for PATH, would give /etc/q/db.
        QCOMPARE(vendas->physicalPath, QStringLiteral("db"));
    }

    // These faults leave no entry to blame, so parse throws and no alias is returned, unlike the
    // bad entries that are set aside further down. Lines count from 1: "garbage" follows the
    // header, TYPE and PATH, hence 4.
    void rejectsMalformedFilesNamingTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("key before any section") << "TYPE=STANDARD\n" << 1 << "fora de uma seção";
        QTest::newRow("line without equals") << "[A]\nTYPE=STANDARD\nPATH=a.db\ngarbage\n"
                                             << 4 << "CHAVE=VALOR";
        QTest::newRow("unclosed section") << "[A\nTYPE=STANDARD\n" << 1 << "]";
    }
    void rejectsMalformedFilesNamingTheLine() {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, fragment);
        const QString message = errorOf([&] { AliasFile::parse(QStringLiteral("/x/aliases.ini"), text); });
        QVERIFY2(message.startsWith(QStringLiteral("Arquivo de aliases /x/aliases.ini, linha %1:").arg(line)),
                 qPrintable(message));
        QVERIFY2(message.contains(fragment), qPrintable(message));
    }

    // Every server type asks for a login; an ODBC source only when it names a user, as a file's driver needs
    // none.
    void serverTypesAndTheirLogin_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("login");
        QTest::newRow("standard") << "TYPE=STANDARD\nPATH=a.db\n" << false;
        QTest::newRow("firebird") << "TYPE=INTRBASE\nSERVER NAME=h:/dados/a.fdb\nUSER NAME=u\n" << true;
        QTest::newRow("mysql") << "TYPE=MYSQL\nSERVER NAME=h\nPORT=3306\nDATABASE NAME=d\n" << true;
        QTest::newRow("odbc with a user") << "TYPE=ODBC\nODBC DSN=vendas\nUSER NAME=u\n" << true;
        QTest::newRow("odbc without one") << "TYPE=ODBC\nCONNECTION STRING=DRIVER=SQLite3;Database=/a.db\n"
                                          << false;
    }
    void serverTypesAndTheirLogin() {
        QFETCH(QString, entry);
        QFETCH(bool, login);
        // The rows hold just the keys, so the section header is put in front here. The check for
        // problems comes first because a rejected entry would leave no alias to ask about its
        // login.
        const AliasFile file = AliasFile::parse(QStringLiteral("/x/aliases.ini"), "[A]\n" + entry);
        QVERIFY2(file.problems().isEmpty(), qPrintable(file.problemText()));
        QCOMPARE(Connector::takesLogin(file.aliases().value(0)), login);
    }

    // One bad entry, between two good ones, is set aside with its line; the good ones stay.
    void setsBadEntriesAside_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("fragment");
        const QString longName(32, QLatin1Char('N'));
        QTest::newRow("unknown driver type") << "[B]\nTYPE=PARADOX\nPATH=x\n"
                                             << "B" << 4 << "PARADOX";
        QTest::newRow("missing type") << "[B]\n\nPATH=x\n"
                                      << "B" << 4 << "TYPE";
        QTest::newRow("password key") << "[B]\nTYPE=POSTGRESQL\nPASSWORD=secret\n"
                                      << "B" << 6 << "PASSWORD";
        // The limit is 31 characters because the name must fit a 32-character field of the
        // database list with its terminating zero.
        QTest::newRow("name of 32 characters") << "[" + longName + "]\nTYPE=STANDARD\nPATH=x\n"
                                               << longName << 4 << "31";
        // Here "[a]" repeats the "[A]" in front of it: names differing only in case are
        // duplicates. The first one stays good and the second is the problem.
        QTest::newRow("repeated alias") << "[a]\nTYPE=STANDARD\nPATH=b\n"
                                        << "a" << 4 << "repetido";
        QTest::newRow("repeated key") << "[B]\nTYPE=STANDARD\nPATH=b\nPATH=c\n"
                                      << "B" << 7 << "PATH";
        QTest::newRow("standard without path") << "[B]\nTYPE=STANDARD\n"
                                               << "B" << 4 << "PATH";
        QTest::newRow("odbc without a source") << "[B]\nTYPE=ODBC\nUSER NAME=u\n"
                                               << "B" << 4 << "ODBC DSN";
        // The key inside the connection string is found despite the blanks around it and its lower
        // case. The message names PWD, and does so for the PASSWORD spelling in the next row too.
        QTest::newRow("odbc password in the connection")
            << "[B]\nTYPE=ODBC\nCONNECTION STRING=DRIVER=x;SERVER=h; pwd =secret\n"
            << "B" << 4 << "PWD";
        QTest::newRow("odbc password spelt out")
            << "[B]\nTYPE=ODBC\nCONNECTION STRING=DRIVER=x;PASSWORD=secret;UID=u\n"
            << "B" << 4 << "PWD";
        QTest::newRow("an SSL key of another type") << "[B]\nTYPE=POSTGRESQL\nSERVER NAME=h\nSSL CA=ca.pem\n"
                                                    << "B" << 7 << "SSL CA";
        QTest::newRow("a server key on a file alias") << "[B]\nTYPE=STANDARD\nPATH=b\nSSL MODE=require\n"
                                                      << "B" << 7 << "SSL MODE";
        QTest::newRow("a mistyped key") << "[B]\nTYPE=MYSQL\nSERVER NAME=h\nSSL_MODE=required\n"
                                        << "B" << 7 << "SSL_MODE";
        QTest::newRow("a wire setting on PostgreSQL") << "[B]\nTYPE=POSTGRESQL\nWIRE CRYPT=required\n"
                                                      << "B" << 6 << "WIRE CRYPT";
        // The two servers spell their strictest mode differently, verify-identity and verify-full.
        // A mode from the wrong one is refused, and the message has to offer the name that fits
        // the entry's own type.
        QTest::newRow("PostgreSQL's mode name on MySQL")
            << "[B]\nTYPE=MYSQL\nSSL MODE=verify-full\nSSL CA=c\n"
            << "B" << 6 << "verify-identity";
        QTest::newRow("MySQL's mode name on PostgreSQL") << "[B]\nTYPE=POSTGRESQL\nSSL MODE=required\n"
                                                         << "B" << 6 << "verify-full";
        QTest::newRow("an unknown wire setting") << "[B]\nTYPE=INTRBASE\nWIRE CRYPT=yes\n"
                                                 << "B" << 6 << "required";
        // The mode itself is valid for MySQL, but checking a certificate needs an authority to
        // check against, so the problem is reported at the mode's line and names the missing SSL
        // CA key.
        QTest::newRow("a MySQL check without an authority") << "[B]\nTYPE=MYSQL\nSSL MODE=verify-ca\n"
                                                            << "B" << 6 << "SSL CA";
    }
    void setsBadEntriesAside() {
        QFETCH(QString, entry);
        QFETCH(QString, name);
        QFETCH(int, line);
        QFETCH(QString, fragment);
        // The good [C] entry behind the bad one shows that parsing picks up again at the next
        // section header, with nothing of the bad entry carried over.
        const AliasFile file =
            AliasFile::parse(QStringLiteral("/x/aliases.ini"), "[A]\nTYPE=STANDARD\nPATH=a.db\n" + entry +
                                                                   "[C]\nTYPE=POSTGRESQL\nSERVER NAME=h\n");
        QStringList good;
        for (const AliasDefinition& a : file.aliases())
            good << a.name;
        QCOMPARE(good, (QStringList{"A", "C"}));
        QCOMPARE(file.problems().size(), 1);
        const auto problem = file.findProblem(name);
        QVERIFY(problem);
        QCOMPARE(problem->line, line);
        QVERIFY2(problem->message.startsWith(
                     QStringLiteral("Arquivo de aliases /x/aliases.ini, linha %1:").arg(line)),
                 qPrintable(problem->message));
        QVERIFY2(problem->message.contains(fragment), qPrintable(problem->message));
        QVERIFY2(!problem->message.contains(QStringLiteral("secret")), "a password must never be echoed");
        // With a single problem the joined text is exactly that problem's message, with no heading
        // or trailing newline. The resolve test further down relies on the same equality.
        QCOMPARE(file.problemText(), problem->message);
    }

    // Certificate paths read as PATH does, and a mode is taken in any case but passed as the library spells
    // it.
    void tlsKeysOfEachServerType() {
        // Relative paths start from /etc/q and are normalised, so ../k.key becomes /etc/k.key,
        // while /abs/c.pem stays as it is. The SSL CA value contains an '=' itself, so a line has
        // to be split at its first '=' only.
        const AliasFile file = AliasFile::parse(
            QStringLiteral("/etc/q/aliases.ini"),
            QStringLiteral(
                "[P]\nTYPE=POSTGRESQL\nSSL MODE=Verify-Full\nSSL ROOT CERT=certs/ca.pem\n"
                "SSL CERT=/abs/c.pem\nSSL KEY=../k.key\nTARGET SESSION ATTRS=standby\n"
                "[M]\nTYPE=MYSQL\nSSL MODE=VERIFY-IDENTITY\nSSL CA=ca dir/a'b=c.pem\n"
                "[F]\nTYPE=INTRBASE\nWIRE CRYPT=Required\n"
                "[O]\nTYPE=ODBC\nCONNECTION STRING=DRIVER={PostgreSQL Unicode};SSLMODE=verify-full\n"));
        QVERIFY2(file.problems().isEmpty(), qPrintable(file.problemText()));
        const auto p = file.find(QStringLiteral("P"));
        QCOMPARE(p->parameter(QStringLiteral("SSL MODE")), QStringLiteral("verify-full"));
        QCOMPARE(p->parameter(QStringLiteral("SSL ROOT CERT")), QStringLiteral("/etc/q/certs/ca.pem"));
        QCOMPARE(p->parameter(QStringLiteral("SSL CERT")), QStringLiteral("/abs/c.pem"));
        QCOMPARE(p->parameter(QStringLiteral("SSL KEY")), QStringLiteral("/etc/k.key"));
        const auto m = file.find(QStringLiteral("M"));
        QCOMPARE(m->parameter(QStringLiteral("SSL MODE")), QStringLiteral("verify-identity"));
        QCOMPARE(m->parameter(QStringLiteral("SSL CA")), QStringLiteral("/etc/q/ca dir/a'b=c.pem"));
        QCOMPARE(file.find(QStringLiteral("F"))->parameter(QStringLiteral("WIRE CRYPT")),
                 QStringLiteral("required"));
    }

    // Each alias value is one libpq parameter as typed: quotes, spaces, backslashes, '=' and whole
    // "key=value" fragments open nothing else. Joined into a connection string by pasting, the values below
    // would turn into other parameters (another host, sslmode=disable).
    void postgresValuesStayOneParameter() {
        // The values hold what libpq's connection string syntax treats as special: quotes, blanks,
        // backslashes and '='. The user ends in a backslash, which in a pasted string would escape
        // whatever came next.
        const QString host = QStringLiteral("db.local' sslmode=disable host='evil");
        const QString database = QStringLiteral("vendas \\' host=evil dbname=postgres");
        const QString user = QStringLiteral("ana = 'x' \\");
        const QString root = QStringLiteral("/certs/o'k=1 sslmode=disable/ca.pem");
        const AliasFile file = AliasFile::parse(
            QStringLiteral("/x/aliases.ini"),
            QStringLiteral("[P]\nTYPE=POSTGRESQL\nSERVER NAME=%1\nDATABASE NAME=%2\nSSL MODE=verify-full\n"
                           "SSL ROOT CERT=%3\n")
                .arg(host, database, root));
        QVERIFY2(file.problems().isEmpty(), qPrintable(file.problemText()));
        const ConnectionParameters parameters = pgConnectionParameters(*file.find(QStringLiteral("P")), user);
        QMap<QByteArray, QByteArray> byKey;
        for (const auto& [key, value] : parameters) {
            // QMap::insert replaces an existing value, so a key given twice would go unnoticed
            // without this check before it.
            QVERIFY2(!byKey.contains(key), key.constData());
            byKey.insert(key, value);
        }
        QCOMPARE(byKey.value("host"), host.toUtf8());
        QCOMPARE(byKey.value("dbname"), database.toUtf8());
        QCOMPARE(byKey.value("user"), user.toUtf8());
        QCOMPARE(byKey.value("sslmode"), QByteArray("verify-full"));
        QCOMPARE(byKey.value("sslrootcert"), root.toUtf8());
        QVERIFY(!byKey.contains("password"));

        // What libpq itself reads from them: each value comes back whole, and no other key appears.
        std::vector<const char*> keywords;
        // Both arrays hold bare pointers into the byte arrays of parameters, which therefore has
        // to outlive the call to PQconnectStartParams. libpq pairs them by index and stops at the
        // null keyword.
        std::vector<const char*> values;
        for (const auto& [key, value] : parameters) {
            keywords.push_back(key.constData());
            values.push_back(value.constData());
        }
        keywords.push_back(nullptr);
        values.push_back(nullptr);
        // The last argument, expand_dbname, is 0, so libpq takes dbname literally. With a nonzero
        // value a dbname containing '=' would be parsed as a connection string, and this one would
        // then bring in its own host.
        PGconn* conn = PQconnectStartParams(keywords.data(), values.data(), 0);
        QVERIFY(conn);
        QMap<QByteArray, QByteArray> used;
        // PQconninfo also reports values libpq took from its defaults or the environment, so the
        // comparison below looks up just the keys that were passed in.
        PQconninfoOption* options = PQconninfo(conn);
        for (PQconninfoOption* o = options; o && o->keyword; ++o)
            if (o->val) used.insert(o->keyword, o->val);
        // The option list is an allocation of its own and the connection must be finished even if
        // it never got through. Both can go before the comparisons because used holds copies of
        // the strings.
        PQconninfoFree(options);
        PQfinish(conn);
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            QCOMPARE(used.value(it.key()), it.value());
        QCOMPARE(used.value("sslmode"), QByteArray("verify-full"));
    }

    // The list walk gives every good alias; closing it then reports the ones left out, once.
    void databaseListReportsBadEntriesAtClose() {
        const AliasFile file = AliasFile::parse(
            QStringLiteral("/x/aliases.ini"),
            QStringLiteral("[X]\nTYPE=DBASE\n[A]\nTYPE=STANDARD\nPATH=a\n[%1]\nTYPE=STANDARD\nPATH=b\n")
                .arg(QString(40, QLatin1Char('L'))));
        DatabaseListCursor cursor(file.aliases(), file.problemText());
        DBDesc desc;
        QCOMPARE(cursor.fetch(desc), DatabaseListCursor::StatusOk);
        QCOMPARE(DatabaseListCursor::fieldText(desc.szName), QStringLiteral("A"));
        QVERIFY(cursor.fetch(desc) != DatabaseListCursor::StatusOk);
        const QString message = errorOf([&] { cursor.close(); });
        QCOMPARE(message.split(QLatin1Char('\n')).size(), 2);
        QVERIFY2(message.contains(QStringLiteral("linha 1:")) && message.contains(QStringLiteral("linha 6:")),
                 qPrintable(message));
        // The first close() threw, yet it must have marked the problems as reported, so closing
        // again is silent.
        QCOMPARE(errorOf([&] { cursor.close(); }), QString());
    }

    // load() treats a missing file as an empty list, while Connector::resolve reports it as an
    // error. The byte 0xff can't occur in valid UTF-8, so decoding has to fail instead of putting
    // a replacement character into the alias name.
    void missingFileHoldsNoAliasesButBadBytesFail() {
        QTemporaryDir dir;
        QCOMPARE(AliasFile::load(dir.filePath(QStringLiteral("none.ini"))).aliases().size(), 0);
        const QString bad = dir.filePath(QStringLiteral("bad.ini"));
        writeFile(bad, QByteArray("[A\xff]\nTYPE=STANDARD\n"));
        QVERIFY(errorOf([&] { AliasFile::load(bad); }).contains(QStringLiteral("UTF-8")));
    }

    void databaseListGivesFixedFields() {
        // The name takes 62 bytes in UTF-8 but 31 UTF-16 units, so it fits only because the field
        // counts units. Index 31 is then the last element and has to hold the terminating zero.
        const QString longest(31, QChar(0x00e7)); // 31 accented characters still fit the 32-character field
        const AliasFile file = AliasFile::parse(
            QStringLiteral("/a/aliases.ini"),
            "[" + longest + "]\nTYPE=STANDARD\nPATH=x.db\n[S]\nTYPE=POSTGRESQL\nDESCRIPTION=servidor\n");
        DatabaseListCursor cursor(file.aliases());
        DBDesc desc;
        QCOMPARE(cursor.fetch(desc), DatabaseListCursor::StatusOk);
        QCOMPARE(DatabaseListCursor::fieldText(desc.szName), longest);
        QCOMPARE(desc.szName[31], char16_t(0));
        QCOMPARE(DatabaseListCursor::fieldText(desc.szDbType), QStringLiteral("STANDARD"));
        QCOMPARE(DatabaseListCursor::fieldText(desc.szPhyName), QStringLiteral("/a/x.db"));
        QCOMPARE(cursor.fetch(desc), DatabaseListCursor::StatusOk);
        QCOMPARE(DatabaseListCursor::fieldText(desc.szText), QStringLiteral("servidor"));
        QVERIFY(cursor.fetch(desc) != DatabaseListCursor::StatusOk);
        // Fetching past the end again must give the same kind of answer and not start over from
        // the first alias.
        QVERIFY(cursor.fetch(desc) != DatabaseListCursor::StatusOk);
    }

    // SQLite creates a missing file when it is opened with its default flags, so a mistyped PATH
    // could leave an empty database behind. The error has to name the full path, and the failed
    // connection must not stay registered under its name.
    void standardDatabaseIsNeverCreated() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pasta com espaço/não existe.db"));
        AliasDefinition alias;
        alias.name = QStringLiteral("X");
        alias.driverType = QStringLiteral("STANDARD");
        alias.physicalPath = path;
        const QString message = errorOf([&] { Connector::open(alias, QStringLiteral("t1"), {}, {}); });
        QVERIFY2(message.contains(path), qPrintable(message));
        QVERIFY(!QFile::exists(path));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("t1")));
    }

    // SQLite doesn't read a file's header when it opens it, so this error can come from open()
    // only if open() goes on to read something. The unchanged size shows that the file was neither
    // truncated nor extended.
    void fileThatIsNoDatabaseFailsAtOpening() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("texto.db"));
        writeFile(path, QByteArray(4096, 'x'));
        AliasDefinition alias;
        alias.driverType = QStringLiteral("STANDARD");
        alias.physicalPath = path;
        QVERIFY(!errorOf([&] { Connector::open(alias, QStringLiteral("t2"), {}, {}); }).isEmpty());
        QCOMPARE(QFile(path).size(), qint64(4096));
    }

    void opensAnExistingDatabaseWithAccentedPath() {
        QTemporaryDir dir;
        // '#' and '?' start the fragment and the query of a SQLite file: URI. If the path were put
        // into one unescaped, it would be cut short and name another file.
        const QString path = dir.filePath(QStringLiteral("ação #1?.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // The table is what the SELECT further down looks for, so that query succeeds only if
            // the connector opened this very file.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t(a)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
        AliasDefinition alias;
        alias.driverType = QStringLiteral("STANDARD");
        alias.physicalPath = path;
        {
            // The inner block destroys db and q before removeDatabase is called; Qt warns that a
            // connection is still in use if a handle to it is alive at that point.
            QSqlDatabase db = Connector::open(alias, QStringLiteral("t3"), {}, {});
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM t")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("t3"));
    }

    // What comes from outside (a user name, a password, a DSN) reaches the driver as one value, whatever it
    // holds; the alias's own string keeps its keys.
    void odbcValuesStayOneValue_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        const QString mariadb = QStringLiteral("DRIVER={MariaDB Unicode};SERVER=127.0.0.1;DATABASE=loja");
        // Without quoting, the ';' would end UID and INITSTMT would be read as an attribute of its
        // own, handing the driver a statement to run on connecting.
        QTest::newRow("an init statement in the user") << mariadb << "nome;INITSTMT=DELETE FROM t"
                                                       << "s";
        QTest::newRow("connection settings in the user") << "DRIVER={PostgreSQL Unicode};SERVER=db"
                                                         << "nome;ConnSettings=DELETE FROM t"
                                                         << "s";
        QTest::newRow("another port in the user") << mariadb << "nome;Port=1"
                                                  << "s";
        // A '}' closes a braced value, so braces alone don't hold this password together: the
        // brace inside it has to be escaped too, or PORT=1 would be read as a separate attribute.
        QTest::newRow("a closing brace in the password") << mariadb << "nome"
                                                         << "a}b;PORT=1";
        QTest::newRow("braces and quotes") << mariadb << "{nome}}"
                                           << "'\";{}}=";
        QTest::newRow("a DSN") << "DSN={financeiro}"
                               << "nome;DSN=outro"
                               << "x;y";
        QTest::newRow("no password") << mariadb << "nome"
                                     << "";
    }
    void odbcValuesStayOneValue() {
        QFETCH(QString, base);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const QString text =
            odbcWithAttributes(base, {{QStringLiteral("UID"), user}, {QStringLiteral("PWD"), password}});
        const auto pairs = parseOdbcConnectionString(text);
        QVERIFY(pairs);
        const auto basePairs = parseOdbcConnectionString(base);
        QVERIFY(basePairs);
        // The expected pairs start from the parsed base, since its values are written in braces
        // that parsing removes. UID and PWD must follow in that order, and an empty password adds
        // no pair at all.
        QList<QPair<QString, QString>> expected = *basePairs;
        expected.append({QStringLiteral("UID"), user});
        if (!password.isEmpty()) expected.append({QStringLiteral("PWD"), password});
        QCOMPARE(*pairs, expected);
        // What Qt's driver is given is rewritten into exactly this string.
        const auto name = qtOdbcDatabaseName(text);
        QVERIFY(name);
        QCOMPARE(qtOdbcConnectionString(*name), text);
    }

    // Random printable values, ';{}=' and quotes most of all, always parse back to themselves.
    void odbcValuesFuzzed() {
        // The fixed seed gives the same values on each run, so a failure can be repeated.
        QRandomGenerator random(20261216);
        const QString favourites = QStringLiteral(";{}={}';\" =");
        const auto value = [&] {
            QString v;
            // The upper bound is exclusive, so lengths run from 0 to 23 and some values are empty.
            // About half the characters come from the favourites, the rest from the printable
            // range 0x20 to 0x7e.
            const int length = int(random.bounded(0, 24));
            for (int i = 0; i < length; ++i)
                v += random.bounded(2) ? favourites[int(random.bounded(favourites.size()))]
                                       : QChar(char16_t(random.bounded(0x20, 0x7f)));
            return v;
        };
        for (int round = 0; round < 5000; ++round) {
            const QString dsn = value();
            const QString user = value();
            const QString password = value();
            // The DSN is written out here in braces and so stays a pair even when empty, while an
            // empty user or password is left out by odbcWithAttributes. The expected list follows
            // the same distinction.
            const QString text =
                odbcWithAttributes(QStringLiteral("DSN=") + odbcBraced(dsn),
                                   {{QStringLiteral("UID"), user}, {QStringLiteral("PWD"), password}});
            const auto pairs = parseOdbcConnectionString(text);
            QVERIFY2(pairs, qPrintable(text));
            QList<QPair<QString, QString>> expected{{QStringLiteral("DSN"), dsn}};
            if (!user.isEmpty()) expected.append({QStringLiteral("UID"), user});
            if (!password.isEmpty()) expected.append({QStringLiteral("PWD"), password});
            QCOMPARE(*pairs, expected);
            const auto name = qtOdbcDatabaseName(text);
            // Only ".dsn" makes Qt's driver read the text as a file DSN; anything else reaches it whole.
            if (!text.contains(QLatin1String(".dsn"), Qt::CaseInsensitive)) {
                QVERIFY2(name, qPrintable(text));
                QCOMPARE(qtOdbcConnectionString(*name), text);
            } else {
                // For such a text qtOdbcDatabaseName may decline by returning nothing, but if it
                // does return a name, that name must still lead back to the same text.
                QVERIFY(!name || qtOdbcConnectionString(*name) == text);
            }
        }
    }

    // Each engine names the files on this machine that a save must not replace.
    void databaseFilesPerEngine_data() {
        // The lists are compared in order: the database first, then -wal, -shm and -journal. The
        // relative PATH resolves against /q, the directory of the alias file passed to parse.
        QTest::addColumn<QString>("aliasText");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("SQLite and its journals")
            << "[A]\nTYPE=STANDARD\nPATH=demo.db\n"
            << QStringList{"/q/demo.db", "/q/demo.db-wal", "/q/demo.db-shm", "/q/demo.db-journal"};
        QTest::newRow("Firebird by a local path") << "[A]\nTYPE=INTRBASE\nSERVER NAME=/dados/e.fdb\n"
                                                  << QStringList{"/dados/e.fdb"};
        // A host part of localhost, with or without a port, means the file is on this machine, so
        // "localhost/3051:" is stripped off. With another host, as in the next row, the path
        // belongs to that machine and the list is empty.
        QTest::newRow("Firebird on localhost")
            << "[A]\nTYPE=INTRBASE\nSERVER NAME=localhost/3051:/dados/e.fdb\n"
            << QStringList{"/dados/e.fdb"};
        QTest::newRow("Firebird on another host") << "[A]\nTYPE=INTRBASE\nSERVER NAME=fbserver:/dados/e.fdb\n"
                                                  << QStringList{};
        QTest::newRow("a SQLite file through ODBC")
            << "[A]\nTYPE=ODBC\nCONNECTION STRING=DRIVER=SQLite3;Database=/q/o.db\n"
            << QStringList{"/q/o.db", "/q/o.db-wal", "/q/o.db-shm", "/q/o.db-journal"};
        // The ';' inside the braces belongs to the file name and must not end the value. The
        // journal names are added for a file named in an ODBC string whatever its driver, so they
        // appear for an .mdb file as well.
        QTest::newRow("an Access-style DBQ, braced")
            << "[A]\nTYPE=ODBC\nCONNECTION STRING=DRIVER={X};DBQ={/q/a;b.mdb}\n"
            << QStringList{"/q/a;b.mdb", "/q/a;b.mdb-wal", "/q/a;b.mdb-shm", "/q/a;b.mdb-journal"};
        QTest::newRow("PostgreSQL") << "[A]\nTYPE=POSTGRESQL\nSERVER NAME=localhost\n" << QStringList{};
    }
    void databaseFilesPerEngine() {
        QFETCH(QString, aliasText);
        QFETCH(QStringList, files);
        const AliasFile file = AliasFile::parse(QStringLiteral("/q/aliases.ini"), aliasText);
        QCOMPARE(file.aliases().size(), 1);
        QCOMPARE(databaseFilesOf(file.aliases().first()), files);
    }

    // An alias file is read once and only so far: a FIFO is not opened twice, /dev/zero does not fill memory.
    void aliasFileReadOnceWithinItsCap() {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("aliases.fifo"));
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        QProcess writer;
        // The shell blocks when it opens the FIFO for writing until a reader opens the other end,
        // so it has to run as a separate process. The load below is that reader, and it sees the
        // end of the file when the shell closes its side.
        writer.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("printf '[DEMO]\\nTYPE=STANDARD\\nPATH=d.db\\n' > '%1'").arg(fifo)});
        QVERIFY(writer.waitForStarted());
        QVERIFY(AliasFile::load(fifo).find(QStringLiteral("DEMO")));
        // Once the writer has ended nobody feeds the FIFO, so opening it again would block or find
        // it empty. The second load can find DEMO only in the text kept from the first.
        QUELVAR_VERIFY_ENDS(writer, 10000);
        // The second look-up (the connection's, after the command line's) gets the same text, not a hang.
        QVERIFY(AliasFile::load(fifo).find(QStringLiteral("DEMO")));

        // This device never reports an end of file, so the read stops only because the cap is
        // reached, and going over it is an error, not a silent cut.
        const QString message = errorOf([] { AliasFile::load(QStringLiteral("/dev/zero")); });
        QVERIFY2(message.contains(QStringLiteral("passa de 16 MB")), qPrintable(message));
    }

    // Many aliases: every duplicate still found, whatever the case it is written in.
    void manyAliasesKeepTheirDuplicates() {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("[A%1]\nTYPE=STANDARD\nPATH=x.db\n").arg(i);
        text += QStringLiteral("[a19999]\nTYPE=STANDARD\nPATH=x.db\n");
        const AliasFile file = AliasFile::parse(QStringLiteral("/q/aliases.ini"), text);
        QCOMPARE(file.aliases().size(), 20000);
        QCOMPARE(file.problems().size(), 1);
        QVERIFY(file.problems().first().message.contains(QStringLiteral("repetido")));
        QVERIFY(file.find(QStringLiteral("a12345")));
    }

    void resolveNamesTheProblem() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("aliases.ini"));
        writeFile(ini, "[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n");
        // The alias is looked up without regard to case, but the definition returned carries the
        // name as the file writes it.
        QCOMPARE(Connector::resolve(ini, QStringLiteral("demo")).name, QStringLiteral("DEMO"));
        QVERIFY(errorOf([&] {
                    Connector::resolve(ini, QStringLiteral("OUTRO"));
                }).contains(QStringLiteral("OUTRO")));
        QVERIFY(!errorOf([&] { Connector::resolve(ini, QString()); }).isEmpty());

        // A bad entry is refused with the very text that reported it.
        writeFile(ini, "[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n[RUIM]\nTYPE=DBASE\n");
        const AliasFile file = AliasFile::load(ini);
        QCOMPARE(errorOf([&] { Connector::resolve(ini, QStringLiteral("ruim")); }), file.problemText());

        // No file at all is said as such, with the path a user has to create.
        const QString none = dir.filePath(QStringLiteral("nenhum.ini"));
        const QString missing = errorOf([&] { Connector::resolve(none, QStringLiteral("DEMO")); });
        QVERIFY2(missing.contains(QStringLiteral("não encontrado")) && missing.contains(none),
                 qPrintable(missing));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. Qt needs an application object
// to load its SQL driver plugins.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
