/*
 * Checks message boxes, error wording, the login and save dialogs and Qt's own texts with nobody
 * at the screen. A hook stands in for the user: it gets each modal dialog, reads or fills its
 * widgets, and returns the result code the dialog would have ended with. The hook installed before
 * each test records message boxes in a shared list that the test then inspects. Tests that open
 * any other kind of dialog put their own hook in its place first, and the hook is removed after
 * each test.
 */
#include "platform/core/Exception.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/LoginDialog.h"
#include "platform/forms/MessageBoxes.h"
#include "platform/forms/ModalHook.h"
#include "platform/forms/QtTexts.h"
#include "platform/forms/TSaveDialog.h"
#include "tests/support/EnglishWords.h"

#include <QAbstractButton>
#include <QMenu>
#include <memory>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

using namespace quelvar::core;
using namespace quelvar::forms;

// What a modal box showed, read by the hook instead of a user.
struct Shown {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

class TestForms : public QObject {
    Q_OBJECT

    QList<Shown> shown_;

private slots:
    // Qt Test runs this before each test function and again before each data row, so no recorded
    // box carries over.
    void init() {
        shown_.clear();
        setModalHook([this](QDialog& d) {
            // A cast to a reference throws std::bad_cast when the dialog is not a message box, so
            // a test that opens a login or save dialog must replace this hook first.
            auto& box = dynamic_cast<QMessageBox&>(d);
            shown_.append({box.windowTitle(), box.text(), box.icon(), int(box.buttons().size())});
            return int(QMessageBox::Ok);
        });
    }
    // Runs even when a check has ended the test early. Some hooks capture a test's local variables
    // by reference, and these are gone once the test returns.
    void cleanup() { setModalHook({}); }

    void fullStopRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Erro ao criar handle do cursor"
                               << "Erro ao criar handle do cursor.";
        QTest::newRow("already a full stop") << "Fim."
                                             << "Fim.";
        // The rows fit a comparison of character codes: a full stop (0x2E) is added only after a
        // last character that sorts above it. Here "!" is 0x21, so the text stays as it is; the
        // space (0x20) and hyphen (0x2D) below behave alike, while the slash (0x2F), just above,
        // gets the stop.
        QTest::newRow("ends before the full stop") << "Atenção!"
                                                   << "Atenção!";
        QTest::newRow("ends in a hyphen") << "a-"
                                          << "a-";
        QTest::newRow("ends in a space") << "x "
                                         << "x ";
        QTest::newRow("ends in a slash") << "a/"
                                         << "a/.";
        QTest::newRow("ends in a digit") << "linha 3"
                                         << "linha 3.";
        QTest::newRow("ends in an accent") << "não"
                                           << "não.";
        // With no last character to compare, the text stays empty instead of becoming a lone full
        // stop.
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorReportText(message), shown);
    }

    void guardRoutesExceptionsToTheReport() {
        guarded([] { throw EDatabaseError(QStringLiteral("Tabela inexistente")); });
        guarded([] { throw std::runtime_error("falhou"); });
        // An int does not derive from std::exception, yet it must produce a box too: the count of
        // 3 below covers the three throws, and the call that throws nothing adds none.
        guarded([] { throw 42; });
        guarded([] {});
        QCOMPARE(shown_.size(), 3);
        QCOMPARE(shown_[0].text, QStringLiteral("Tabela inexistente."));
        QCOMPARE(shown_[0].caption, QStringLiteral("tst_forms")); // the program file's name
        QCOMPARE(shown_[0].icon, QMessageBox::Critical);
        QCOMPARE(shown_[0].buttons, 1);
        QCOMPARE(shown_[1].text, QStringLiteral("falhou."));
    }

    void warningAndErrorBoxes() {
        showWarning(nullptr, QStringLiteral("Nenhum Banco Selecionado!"));
        // Unlike the text of a guarded exception, this one must arrive unchanged: the carriage
        // return is kept and no full stop is added.
        showError(nullptr, QStringLiteral("x\ry"));
        QCOMPARE(shown_.size(), 2);
        QCOMPARE(shown_[0].caption, QStringLiteral("Aviso"));
        QCOMPARE(shown_[0].icon, QMessageBox::Warning);
        QCOMPARE(shown_[1].caption, QStringLiteral("Erro"));
        QCOMPARE(shown_[1].icon, QMessageBox::Critical);
        QCOMPARE(shown_[1].text, QStringLiteral("x\ry"));
        QCOMPARE(shown_[1].buttons, 1);
    }

    void loginDialogMasksThePasswordAndCanBeCancelled() {
        QString user = QStringLiteral("joao");
        QString password;
        setModalHook([](QDialog& d) {
            auto* pass = d.findChild<QLineEdit*>(QStringLiteral("Password"));
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("UserName"));
            auto* db = d.findChild<QLabel*>(QStringLiteral("DatabaseName"));
            // QVERIFY leaves with a bare return, which a lambda returning int cannot use. A
            // mismatch is therefore signalled by -1, which is neither Accepted (1) nor Rejected
            // (0).
            if (!pass || !name || !db || pass->echoMode() != QLineEdit::Password ||
                d.windowTitle() != "Database Login" || db->text() != "@Conecta" || name->text() != "joao")
                return int(QDialog::Rejected) - 1;
            // The name goes in as "joao" and must come back as "maria", which shows that the
            // argument both fills the field and receives the edit.
            name->setText(QStringLiteral("maria"));
            QTest::keyClicks(pass, QStringLiteral("s3cr3t"));
            return int(QDialog::Accepted);
        });
        QVERIFY(loginDialog(QStringLiteral("@Conecta"), user, password));
        QCOMPARE(user, QStringLiteral("maria"));
        QCOMPARE(password, QStringLiteral("s3cr3t"));

        setModalHook([](QDialog&) { return int(QDialog::Rejected); });
        QVERIFY(!loginDialog(QStringLiteral("@Conecta"), user, password));
    }

    // The login dialog keeps its caption; every text inside it is the user's language.
    void loginDialogSpeaksPortuguese() {
        // Must come before the dialog is built, because translated texts are looked up when the
        // widgets are created.
        QVERIFY(loadPortugueseQtTexts());
        QString caption;
        QStringList texts;
        setModalHook([&](QDialog& d) {
            caption = d.windowTitle();
            for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
                texts << b->text().remove(u'&');
            for (const QLabel* l : d.findChildren<QLabel*>())
                if (l->objectName() != QLatin1String("DatabaseName")) texts << l->text().remove(u'&');
            return int(QDialog::Rejected);
        });
        QString user = QStringLiteral("joao"), password;
        QVERIFY(!loginDialog(QStringLiteral("VENDAS"), user, password));
        QCOMPARE(caption, QStringLiteral("Database Login"));
        // Also keeps the loop below from passing on an empty list.
        QVERIFY2(texts.contains(QStringLiteral("Usuário:")) && texts.contains(QStringLiteral("Senha:")),
                 qPrintable(texts.join(u'|')));
        for (const QString& text : texts)
            QVERIFY2(englishWordsIn(text).isEmpty(), qPrintable(text));
    }

    void filterExtension_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("extension");
        QTest::newRow("xls") << "Arquivos Excel (*.xls)"
                             << "xls";
        QTest::newRow("xlsx") << "Pasta de trabalho do Excel (*.xlsx)"
                              << "xlsx";
        // The first pattern decides when a type lists several.
        QTest::newRow("first of several") << "Planilhas (*.xlsx *.xls)"
                                          << "xlsx";
        QTest::newRow("any file") << "Todos os arquivos (*)"
                                  << "";
        // A wildcard after the dot names no extension, so nothing can be added to the typed name.
        QTest::newRow("any extension") << "Todos os arquivos (*.*)"
                                       << "";
    }
    // The extension a chosen type gives a name typed without one.
    void filterExtension() {
        QFETCH(QString, filter);
        QFETCH(QString, extension);
        QCOMPARE(TSaveDialog::filterExtension(filter), extension);
    }

    // Qt's own texts are Portuguese whatever the locale the program runs in.
    void qtTextsInPortuguese() {
        QVERIFY(loadPortugueseQtTexts());
        QStringList seen;
        setModalHook([&seen](QDialog& d) {
            for (const QAbstractButton* b : d.findChildren<QAbstractButton*>())
                seen << b->text().remove(u'&');
            for (const QLabel* l : d.findChildren<QLabel*>())
                seen << l->text().remove(u'&');
            return int(QDialog::Rejected);
        });
        TSaveDialog save;
        save.SetFilter(QStringLiteral("Arquivos Excel (*.xls)|*.xls"));
        QVERIFY(!save.Execute());
        QVERIFY2(seen.contains(QStringLiteral("Salvar")) && seen.contains(QStringLiteral("Cancelar")) &&
                     seen.contains(QStringLiteral("Nome do arquivo:")),
                 qPrintable(seen.join(u'|')));

        // The save dialog has a "Cancelar" of its own; without clearing, it would satisfy the
        // login dialog's check below.
        seen.clear();
        QString user, password;
        QVERIFY(!loginDialog(QStringLiteral("@Conecta"), user, password));
        QVERIFY2(seen.contains(QStringLiteral("Cancelar")), qPrintable(seen.join(u'|')));

        QLineEdit edit;
        // The caller owns this menu. Declared after the line edit, it is destroyed before it.
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList actions;
        for (const QAction* a : menu->actions())
            actions << a->text();
        // Searched as part of the joined text, since an action's text can carry a shortcut mark or
        // key name around the word, as in "&Copiar".
        QVERIFY2(actions.join(u'|').contains(QStringLiteral("Copiar")), qPrintable(actions.join(u'|')));
    }
};

QTEST_MAIN(TestForms)
#include "tst_forms.moc"
