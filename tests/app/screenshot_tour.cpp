// Drives the real window on a display (run under xvfb-run by scripts/screenshots) and saves pictures of it:
// the main window with a result, decimals and a long computed column in the grid, the save dialog and its
// list of types, and the progress window during a large export.
#include "app/Startup.h"
#include "app/untSQL.h"
#include "platform/controls/TDBGrid.h"
#include "platform/data/TQuery.h"
#include "platform/forms/ModalHook.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace quelvar::app;
using namespace quelvar::forms;
using namespace quelvar::engine;

namespace {
bool grabScreen(const QString& path) {
    return QGuiApplication::primaryScreen()->grabWindow(0).save(path);
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    initializePlatform();
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QTemporaryDir work;

    TForm1 form(EngineSettings::fromEnvironment());
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.AliasCombo->setEditText(QStringLiteral("DEMO"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    form.Memo1->setPlainText(QStringLiteral("SELECT c.id, c.nome, d.nome AS cidade, c.nascimento,\n"
                                            "       c.cadastro, c.ativo, c.limite\n"
                                            "FROM clientes c JOIN cidades d ON d.id = c.cidade_id"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);
    QTest::qWait(500);
    if (!grabScreen(outDir + QStringLiteral("/main-window.png"))) return 1;

    // Decimals with their scale's digits, and a computed column seen at its last row.
    form.Memo1->setPlainText(QStringLiteral("SELECT descricao, preco FROM produtos"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);
    QTest::qWait(300);
    if (!grabScreen(outDir + QStringLiteral("/decimals.png"))) return 4;
    form.Memo1->setPlainText(QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c\n"
                                            "  WHERE n < 100000)\n"
                                            "SELECT n * 1234567890 AS valor, n / 7.0 AS setimo FROM c"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);
    form.DBGrid1->setFocus();
    QTest::keyClick(form.DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(300);
    if (!grabScreen(outDir + QStringLiteral("/computed-column.png"))) return 5;
    form.Memo1->setPlainText(QStringLiteral("SELECT c.id, c.nome, d.nome AS cidade, c.nascimento,\n"
                                            "       c.cadastro, c.ativo, c.limite\n"
                                            "FROM clientes c JOIN cidades d ON d.id = c.cidade_id"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);

    // The save dialog as a user meets it, Qt's own texts in Portuguese.
    bool dialogGrabbed = false;
    setModalHook([&](QDialog& d) {
        d.show();
        (void)QTest::qWaitForWindowExposed(&d);
        QTest::qWait(300);
        dialogGrabbed = grabScreen(outDir + QStringLiteral("/save-dialog.png"));
        // The types it offers, its list opened.
        if (auto* types = d.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            types->showPopup();
            QTest::qWait(300);
            dialogGrabbed = dialogGrabbed && grabScreen(outDir + QStringLiteral("/save-dialog-types.png"));
            types->hidePopup();
        }
        d.hide();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(form.btn1, Qt::LeftButton);
    if (!dialogGrabbed) return 2;

    form.Memo1->setPlainText(QStringLiteral("SELECT * FROM pedidos, produtos"));
    QTest::keyClick(form.Memo1, Qt::Key_F2);
    setModalHook([&](QDialog& d) {
        auto& dialog = dynamic_cast<QFileDialog&>(d);
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))
            ->setText(work.filePath(QStringLiteral("big.xls")));
        static_cast<QDialog&>(dialog).accept();
        return dialog.result();
    });
    bool grabbed = false;
    // Fires from the message processing the export does between rows.
    QTimer::singleShot(150, [&] { grabbed = grabScreen(outDir + QStringLiteral("/progress-window.png")); });
    QTest::mouseClick(form.btn1, Qt::LeftButton);
    return grabbed ? 0 : 3;
}
