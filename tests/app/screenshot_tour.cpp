// Drives the real window on a display (run under xvfb-run by scripts/screenshots) and saves pictures of it:
// the main window with a result, the save dialog, and the progress window during a large export.
#include "app/Startup.h"
#include "app/untSQL.h"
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

    // The save dialog as a user meets it, Qt's own texts in Portuguese.
    bool dialogGrabbed = false;
    setModalHook([&](QDialog& d) {
        d.show();
        (void)QTest::qWaitForWindowExposed(&d);
        QTest::qWait(300);
        dialogGrabbed = grabScreen(outDir + QStringLiteral("/save-dialog.png"));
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
