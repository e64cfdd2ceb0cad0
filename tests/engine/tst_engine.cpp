#include "platform/core/Exception.h"
#include "platform/engine/AliasFile.h"
#include "platform/engine/Connector.h"
#include "platform/engine/DatabaseList.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT

private slots:
    void parsesSectionsAndResolvesPaths() {
        const AliasFile file = AliasFile::parse(QStringLiteral("/etc/q/aliases.ini"),
                                                QStringLiteral("; comment\n[DEMO]\nTYPE=STANDARD\nPATH=sub/demo.db\n"
                                                               "DESCRIPTION = Banco de demonstração \n\n"
                                                               "[Vendas Sul]\r\nTYPE=POSTGRESQL\r\nSERVER NAME=db\r\n"
                                                               "user name=joão\r\n"));
        QCOMPARE(file.aliases().size(), 2);
        const AliasDefinition demo = file.aliases()[0];
        QCOMPARE(demo.driverType, QStringLiteral("STANDARD"));
        QCOMPARE(demo.physicalPath, QStringLiteral("/etc/q/sub/demo.db"));
        QCOMPARE(demo.description, QStringLiteral("Banco de demonstração"));
        const auto vendas = file.find(QStringLiteral("VENDAS SUL"));
        QVERIFY(vendas);
        QCOMPARE(vendas->userName(), QStringLiteral("joão"));
        QCOMPARE(vendas->physicalPath, QStringLiteral("db"));
    }

    void rejectsMalformedFilesNamingTheLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("key before any section") << "TYPE=STANDARD\n" << 1 << "fora de uma seção";
        QTest::newRow("line without equals") << "[A]\nTYPE=STANDARD\nPATH=a.db\ngarbage\n" << 4 << "CHAVE=VALOR";
        QTest::newRow("unclosed section") << "[A\nTYPE=STANDARD\n" << 1 << "]";
        QTest::newRow("unknown driver type") << "[A]\nTYPE=PARADOX\nPATH=x\n" << 1 << "PARADOX";
        QTest::newRow("missing type") << "\n[A]\nPATH=x\n" << 2 << "TYPE";
        QTest::newRow("password key") << "[A]\nTYPE=POSTGRESQL\nPASSWORD=secret\n" << 3 << "PASSWORD";
        QTest::newRow("name of 32 characters") << "[" + QString(32, QLatin1Char('N')) + "]\nTYPE=STANDARD\n" << 1
                                               << "31";
        QTest::newRow("duplicate alias") << "[A]\nTYPE=STANDARD\nPATH=a\n[a]\nTYPE=STANDARD\nPATH=b\n" << 4
                                         << "repetido";
        QTest::newRow("standard without path") << "[A]\nTYPE=STANDARD\n" << 1 << "PATH";
    }
    void rejectsMalformedFilesNamingTheLine() {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, fragment);
        const QString message = errorOf([&] { AliasFile::parse(QStringLiteral("/x/aliases.ini"), text); });
        QVERIFY2(message.startsWith(QStringLiteral("Arquivo de aliases /x/aliases.ini, linha %1:").arg(line)),
                 qPrintable(message));
        QVERIFY2(message.contains(fragment), qPrintable(message));
        QVERIFY2(!message.contains(QStringLiteral("secret")), "a password must never be echoed");
    }

    void missingFileHoldsNoAliasesButBadBytesFail() {
        QTemporaryDir dir;
        QCOMPARE(AliasFile::load(dir.filePath(QStringLiteral("none.ini"))).aliases().size(), 0);
        const QString bad = dir.filePath(QStringLiteral("bad.ini"));
        writeFile(bad, QByteArray("[A\xff]\nTYPE=STANDARD\n"));
        QVERIFY(errorOf([&] { AliasFile::load(bad); }).contains(QStringLiteral("UTF-8")));
    }

    void databaseListGivesFixedFields() {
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
        QVERIFY(cursor.fetch(desc) != DatabaseListCursor::StatusOk);
    }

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
        const QString path = dir.filePath(QStringLiteral("ação #1?.db"));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t(a)")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("make"));
        AliasDefinition alias;
        alias.driverType = QStringLiteral("STANDARD");
        alias.physicalPath = path;
        {
            QSqlDatabase db = Connector::open(alias, QStringLiteral("t3"), {}, {});
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM t")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("t3"));
    }

    void resolveNamesTheProblem() {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("aliases.ini"));
        writeFile(ini, "[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n");
        qputenv("QUELVAR_ALIASES", ini.toUtf8());
        QCOMPARE(Connector::resolve(QStringLiteral("demo")).name, QStringLiteral("DEMO"));
        QVERIFY(errorOf([] { Connector::resolve(QStringLiteral("OUTRO")); }).contains(QStringLiteral("OUTRO")));
        QVERIFY(!errorOf([] { Connector::resolve(QString()); }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
