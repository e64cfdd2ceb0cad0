#include "tests/app/WindowFixture.h"
#include "tests/support/XlsFile.h"

#include "platform/data/TField.h"
#include "platform/spreadsheet/Registration.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

namespace {

QString stateFile(const char* name) {
    QFile f(QStringLiteral(QUELVAR_PG_STATE "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

QString serverAliases() { return stateFile("aliases.ini") + QStringLiteral("\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"); }

// Answers the login dialog with a password, keeping what it showed.
ModalRecorder::Answer logIn(const QString& password, QString* shown = nullptr) {
    return [password, shown](QDialog& d) {
        auto* pass = d.findChild<QLineEdit*>(QStringLiteral("Password"));
        auto* user = d.findChild<QLineEdit*>(QStringLiteral("UserName"));
        auto* db = d.findChild<QLabel*>(QStringLiteral("DatabaseName"));
        if (!pass || !user || !db) return int(QDialog::Rejected);
        if (shown)
            *shown = db->text() + "|" + user->text() + "|" +
                     (pass->echoMode() == QLineEdit::Password ? QStringLiteral("masked") : QStringLiteral("shown"));
        QTest::keyClicks(pass, password);
        return int(QDialog::Accepted);
    };
}

} // namespace

class TestPostgres : public QObject {
    Q_OBJECT

    QString password_;

    void connect(Window& w, const QString& password) {
        w.modals.thenAnswer(logIn(password));
        w.connectTo(QStringLiteral("SERVIDOR"));
    }

private slots:
    void initTestCase() {
        registerSpreadsheetApplication();
        password_ = stateFile("password");
        QVERIFY2(!password_.isEmpty(), "the PostgreSQL test server did not start");
    }

    void serverAliasIsNotListedButConnects() {
        Window w(serverAliases());
        QCOMPARE(w.form->AliasCombo->findText(QStringLiteral("SERVIDOR")), -1);
        QString shown;
        w.modals.thenAnswer(logIn(password_, &shown));
        w.connectTo(QStringLiteral("SERVIDOR"));
        QCOMPARE(w.modals.boxes().size(), 1);
        QCOMPARE(w.modals.boxes().first().caption, QStringLiteral("Database Login"));
        QCOMPARE(shown, QStringLiteral("@Conecta|quelvar_test|masked"));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
        QVERIFY(w.form->btn1->isEnabled());
    }

    void failedLoginsShowTheServersMessage_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fragment"); // part of the server's or the login's message
        QTest::newRow("cancelled") << "SERVIDOR" << true << "" << "Não é possível conectar com o banco de dados '@Conecta'";
        QTest::newRow("wrong password") << "SERVIDOR" << false << "senha-errada-123" << "quelvar_test";
        QTest::newRow("unreachable port") << "DESLIGADO" << false << "qualquer-coisa-9" << "127.0.0.1";
    }
    void failedLoginsShowTheServersMessage() {
        QFETCH(QString, alias);
        QFETCH(bool, cancel);
        QFETCH(QString, password);
        QFETCH(QString, fragment);
        Window w(serverAliases());
        if (cancel) w.modals.thenAnswer([](QDialog&) { return int(QDialog::Rejected); });
        else w.modals.thenAnswer(logIn(password));
        w.connectTo(alias);
        QCOMPARE(w.modals.boxes().size(), 2);
        const auto box = w.modals.boxes().last();
        QCOMPARE(box.caption, QStringLiteral("Erro"));
        const QString prefix = QStringLiteral("Não foi Possivel Conectar ao Banco de Dados: ") + alias + QChar(13);
        QVERIFY2(box.text.startsWith(prefix) && box.text.size() > prefix.size(), qPrintable(box.text));
        QVERIFY2(box.text.contains(fragment), qPrintable(box.text));
        if (!password.isEmpty()) QVERIFY2(!box.text.contains(password), "the password must never be shown");
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
        QVERIFY(w.form->AliasCombo->currentText().isEmpty());
    }

    void everyTypeAndItsNull() {
        Window w(serverAliases());
        connect(w, password_);
        w.run(QStringLiteral("SELECT * FROM tipos ORDER BY id"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        TQuery* q = w.form->qryExecuta;
        const QList<QPair<QString, TFieldType>> expected{
            {"id", ftInteger},     {"pequeno", ftSmallint}, {"inteiro", ftInteger}, {"grande", ftLargeint},
            {"real8", ftFloat},    {"texto", ftMemo},       {"dia", ftDate},        {"hora", ftTime},
            {"momento", ftDateTime}, {"momentotz", ftTimeStamp}, {"logico", ftBoolean}, {"binario", ftBlob},
        };
        QStringList wrong;
        for (const auto& [name, type] : expected)
            if (q->FieldByName(name)->DataType() != type)
                wrong << QStringLiteral("%1 is %2").arg(name).arg(int(q->FieldByName(name)->DataType()));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
        q->First();
        QCOMPARE(q->FieldByName("grande")->Value().toLongLong(), 9007199254740993LL);
        QCOMPARE(q->FieldByName("decimal")->Value().toDouble(), 1234.567);
        QCOMPARE(q->FieldByName("texto")->Value().toString(), QStringLiteral("Ação à vista"));
        QCOMPARE(q->FieldByName("fixo")->Value().toString().trimmed(), QStringLiteral("abc"));
        QCOMPARE(q->FieldByName("dia")->Value().toDate(), QDate(2024, 3, 15));
        QCOMPARE(q->FieldByName("hora")->Value().toTime(), QTime(13, 45, 30));
        QCOMPARE(q->FieldByName("logico")->Value().toBool(), true);
        QVERIFY(q->FieldByName("uid")->Value().toString().contains(QStringLiteral("a0eebc99")));
        QVERIFY(q->FieldByName("doc")->Value().toString().contains(QStringLiteral("[1, 2]")));
        q->Next();
        for (int i = 1; i < q->FieldCount(); ++i)
            QVERIFY2(q->Fields(i)->IsNull(), qPrintable(q->Fields(i)->FieldName()));
        QCOMPARE(w.cell(1, 1), QString());
        QCOMPARE(w.cell(0, 9), QStringLiteral("15/03/2024"));
    }

    void castsRunAndUpdatesReachTheServer() {
        Window w(serverAliases());
        connect(w, password_);
        w.run(QStringLiteral("SELECT id::text AS t, '2024-01-02'::date AS d FROM tipos WHERE id = 1"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.cell(0, 0), QStringLiteral("1"));
        w.run(QStringLiteral("UPDATE tipos SET texto = 'mudou' WHERE id = 2"), Qt::Key_F3);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.gridColumns(), 0);
        w.run(QStringLiteral("SELECT texto FROM tipos WHERE id = 2"), Qt::Key_F2);
        QCOMPARE(w.cell(0, 0), QStringLiteral("mudou"));
        w.run(QStringLiteral("UPDATE tipos SET texto = NULL WHERE id = 2"), Qt::Key_F3);
    }

    void largeResultOpensWithoutFetchingEveryRow() {
        Window w(serverAliases());
        connect(w, password_);
        w.run(QStringLiteral("SELECT * FROM grande ORDER BY id"), Qt::Key_F2);
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QVERIFY2(w.form->qryExecuta->FetchedCount() < 10000,
                 qPrintable(QString::number(w.form->qryExecuta->FetchedCount())));
        QCOMPARE(w.form->qryExecuta->RecordCount(), 200000);
    }

    void savesServerRowsWithTheirTypes() {
        Window w(serverAliases());
        connect(w, password_);
        w.run(QStringLiteral("SELECT id, grande, decimal, real8, texto, dia, momento, logico, binario FROM tipos "
                             "ORDER BY id"),
              Qt::Key_F2);
        const QString target = w.aliases.path(QStringLiteral("servidor.xls"));
        w.modals.thenAnswer([&](QDialog& d) {
            auto& dialog = dynamic_cast<QFileDialog&>(d);
            dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
            static_cast<QDialog&>(dialog).accept();
            return dialog.result();
        });
        QTest::mouseClick(w.form->btn1, Qt::LeftButton);
        QCOMPARE(w.modals.boxes().size(), 2); // login and save dialog, no error
        const QString expect = w.aliases.path(QStringLiteral("expect.json"));
        QFile json(expect);
        QVERIFY(json.open(QIODevice::WriteOnly));
        // 16 significant digits do not fit a number cell: the big integer goes in as text, every digit kept.
        json.write(R"({"Plan1": {"A1": "id", "I1": "binario", "A2": 1, "B2": "9007199254740993", "C2": 1234.567,
            "D2": 3.25, "E2": "Ação à vista", "F2": {"date": "2024-03-15T00:00:00"},
            "G2": {"date": "2024-03-15T13:45:30"}, "H2": true, "I2": null, "A3": 2, "B3": null, "F3": null}})");
        json.close();
        QString output;
        QVERIFY2(xlscheck(target, &output, {QStringLiteral("--expect"), expect}) == 0, qPrintable(output.right(3000)));
    }
};

QTEST_MAIN(TestPostgres)
#include "tst_postgres.moc"
