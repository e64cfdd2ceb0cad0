/*
 * Exercises the data components with no grid and no login window: columns that follow a data set
 * through a data source, the login callback of a database, and a query that looks for its session
 * by name. The tests start from the SQLite fixture; the login test gives it another alias file,
 * and the session test adds components under an owner of its own. Failures are compared as text
 * through errorOf(), so "(no error)" in a data row means success.
 */
#include "TestDatabase.h"

#include "platform/core/Exception.h"
#include "platform/data/TDBGridColumns.h"
#include "platform/data/TDataSource.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar::core;
using namespace quelvar::engine;

namespace {
const char* const Shop = "CREATE TABLE p (id INTEGER, nome VARCHAR(20), preco NUMERIC(10,2));"
                         "INSERT INTO p VALUES (1, 'Café', 12.5), (2, 'Chá', 3);";
} // namespace

// The data set library's components as the command line uses them: no widget, no application object for one.
class ComponentsTest : public QObject {
    Q_OBJECT
private slots:
    void columnsFollowTheDataSetWithoutAGrid();
    // QTest calls the slot ending in _data first, then the slot of the same name once for each row
    // it added.
    void loginIsAskedOnlyForAServer_data();
    void loginIsAskedOnlyForAServer();
    void queryFindsItsSessionAmongItsOwnersComponents_data();
    void queryFindsItsSessionAmongItsOwnersComponents();
};

// The columns never see the query directly: they learn of an open, a close or a change of data set
// through the data source. Every step therefore acts on the query or the source and then looks at
// the columns.
void ComponentsTest::columnsFollowTheDataSetWithoutAGrid() {
    TestDatabase db(Shop);
    TDataSource source;
    source.SetDataSet(&db.query);
    TDBGridColumns columns;
    columns.SetDataSource(&source);
    QCOMPARE(columns.Count(), 0);

    db.open(QStringLiteral("SELECT id, nome AS \"Nome do produto\" FROM p"));
    QCOMPARE(columns.Count(), 2);
    QCOMPARE(columns.openDataSet(), &db.query);
    QCOMPARE(columns.Items(1)->TitleCaption(), QStringLiteral("Nome do produto"));
    QCOMPARE(columns.Items(1)->Field(), db.query.Fields(1));

    // The spy starts after the open, so it counts just the setter calls below.
    QSignalSpy changed(&columns, &TDBGridColumns::columnChanged);
    columns.Items(1)->SetVisible(false);
    columns.Items(1)->SetVisible(false); // no change, no signal
    columns.Items(0)->SetTitleCaption(QStringLiteral("Código"));
    // Two signals for three calls. The first argument is the column's index: 1 for the one hidden,
    // then 0 for the one given a new title.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(1).at(0).toInt(), 0);

    // A new result brings its own columns, all shown again.
    db.open(QStringLiteral("SELECT nome, preco, id FROM p"));
    QCOMPARE(columns.Count(), 3);
    QVERIFY(columns.Items(0)->Visible());

    // Taking the data set away, or closing it, leaves no columns.
    source.SetDataSet(nullptr);
    QCOMPARE(columns.Count(), 0);
    QCOMPARE(columns.openDataSet(), nullptr);
    // The query is still open here, so attaching it again brings back its three columns at once,
    // with no new open.
    source.SetDataSet(&db.query);
    QCOMPARE(columns.Count(), 3);
    db.query.Close();
    QCOMPARE(columns.Count(), 0);
}

void ComponentsTest::loginIsAskedOnlyForAServer_data() {
    QTest::addColumn<QString>("alias");
    QTest::addColumn<bool>("loginPrompt");
    QTest::addColumn<QString>("askedUser"); // null: not asked
    QTest::addColumn<QString>("error");
    const QString cancelled = QStringLiteral("Não é possível conectar com o banco de dados 'Database1'");
    QTest::newRow("embedded engine") << "TESTE" << true << QString() << "(no error)";
    QTest::newRow("server with a user") << "SRV" << true << "joao" << cancelled;
    QTest::newRow("server without a user") << "ANON" << true << "" << cancelled;
    // Without the prompt nothing is asked; the connection then fails at the (absent) server instead.
    QTest::newRow("prompt off") << "SRV" << false << QString() << "";
}

void ComponentsTest::loginIsAskedOnlyForAServer() {
    QFETCH(QString, alias);
    QFETCH(bool, loginPrompt);
    QFETCH(QString, askedUser);
    QFETCH(QString, error);
    TestDatabase db;
    // The alias file lies in a second folder, so TESTE gets the full path of the database instead
    // of the bare name the fixture uses.
    QTemporaryDir dir;
    const QString aliasFile = dir.filePath(QStringLiteral("aliases.ini"));
    QFile file(aliasFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Port 1 on this machine: a server alias that can never connect.
    file.write(QStringLiteral("[TESTE]\nTYPE=STANDARD\nPATH=%1\n"
                              "[SRV]\nTYPE=POSTGRESQL\nSERVER NAME=127.0.0.1\nPORT=1\nUSER NAME=joao\n"
                              "[ANON]\nTYPE=POSTGRESQL\nSERVER NAME=127.0.0.1\nPORT=1\n")
                   .arg(db.path())
                   .toUtf8());
    file.close();
    db.session.setEngineSettings(EngineSettings{aliasFile});
    db.database.SetAliasName(alias);
    db.database.SetLoginPrompt(loginPrompt);
    QString asked;
    QString askedFor;
    db.database.SetOnLogin([&](const QString& databaseName, QString& userName, QString&) {
        asked = userName.isNull() ? QStringLiteral("") : userName;
        askedFor = databaseName;
        // Refusing the login makes Open() fail with the "cancelled" message, before any attempt to
        // reach the server.
        return false;
    });
    const QString message = errorOf([&] { db.database.Open(); });
    QCOMPARE(asked, askedUser);
    // QString treats null and empty as equal, so for the server without a user it is the database
    // name that shows the callback ran.
    if (!askedUser.isNull()) QCOMPARE(askedFor, QStringLiteral("Database1"));
    // An empty error stands for a failure whose wording is not fixed here: something must be
    // thrown, but not the message of a refused login.
    if (error.isEmpty())
        QVERIFY2(message != QStringLiteral("(no error)") &&
                     !message.contains(QStringLiteral("Não é possível")),
                 qPrintable(message));
    else
        QCOMPARE(message, error);
    QCOMPARE(db.database.Connected(), error == QStringLiteral("(no error)"));
}

void ComponentsTest::queryFindsItsSessionAmongItsOwnersComponents_data() {
    QTest::addColumn<QString>("sessionName");
    QTest::addColumn<bool>("owned");
    QTest::addColumn<QString>("error");
    // The session is called Session1, so this row finds it only if case is ignored.
    QTest::newRow("by name, any case") << "session1" << true << "(no error)";
    QTest::newRow("unknown session") << "Outra" << true << "Sessão 'Outra' não encontrada";
    // The name is right this time, but a query without an owner has no components to search.
    QTest::newRow("no owner to look in") << "Session1" << false << "Sessão 'Session1' não encontrada";
}

void ComponentsTest::queryFindsItsSessionAmongItsOwnersComponents() {
    QFETCH(QString, sessionName);
    QFETCH(bool, owned);
    QFETCH(QString, error);
    TestDatabase db(Shop);
    // Declared after db, so it is destroyed first, while the database file is still there.
    QObject form;
    auto* session = new TSession(&form, QStringLiteral("Session1"), db.session.engineSettings());
    auto* database = new TDatabase(&form, session);
    database->SetDatabaseName(QStringLiteral("@Conecta"));
    database->SetAliasName(QStringLiteral("TESTE"));
    auto* query = new TQuery(owned ? &form : nullptr);
    // Without a parent nothing else deletes the query, so this pointer does; with one it stays
    // null, as form deletes the query.
    const std::unique_ptr<TQuery> unowned(owned ? nullptr : query);
    query->SetSessionName(sessionName);
    query->SetDatabaseName(QStringLiteral("@Conecta"));
    query->SQL().Add(QStringLiteral("SELECT count(*) FROM p"));
    // The session is looked up when the query opens, so a wrong name goes unnoticed until here.
    QCOMPARE(errorOf([&] { query->Open(); }), error);
    QCOMPARE(query->Active(), error == QStringLiteral("(no error)"));
}

QTEST_GUILESS_MAIN(ComponentsTest)
#include "tst_components.moc"
