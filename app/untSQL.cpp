#include "app/untSQL.h"

#include "app/AliasFileHint.h"
#include "export/DBGridExport.h"
#include "export/ExportChain.h"
#include "platform/controls/TDBGrid.h"
#include "platform/core/ErrorMessage.h"
#include "platform/core/SaveNotices.h"
#include "platform/core/UserTexts.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/StatementRunner.h"
#include "platform/data/TSession.h"
#include "platform/engine/DatabaseList.h"
#include "platform/engine/DriverTypes.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/LoginDialog.h"
#include "platform/forms/MessageBoxes.h"
#include "platform/forms/TProgressDialog.h"
#include "platform/forms/TSaveDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWindow>

using namespace quelvar::core;
using namespace quelvar::exporter;
using namespace quelvar::engine;
using namespace quelvar::forms;

namespace quelvar::app {

using namespace quelvar::controls;
using namespace quelvar::data;

namespace {

const QString Connect = QStringLiteral("Conectar");
const QString Disconnect = QStringLiteral("Desconectar");
const QString Cancelled = QStringLiteral("Comando cancelado.");
const QString ExportCancelled = QStringLiteral("Exportação cancelada.");
// A statement shorter than this shows nothing: a scroll's read of rows would only flicker the status bar.
constexpr int QuietRunMs = 250;

bool isInput(QEvent::Type type) {
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::MouseButtonPress ||
           type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick ||
           type == QEvent::Shortcut || type == QEvent::ShortcutOverride || type == QEvent::Wheel;
}

QFont pixelFont(const QString& family, int pixels) {
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TForm1::TForm1(const EngineSettings& settings, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Quelvar SQL"));
    setFont(pixelFont(QStringLiteral("MS Sans Serif"), 11));
    createControls();
    createComponents(settings);
    createExporter();
    // Statements run beside the window, which keeps painting and takes Esc meanwhile.
    StatementRunner& runner = StatementRunner::instance();
    runner.setBeside(true);
    connect(&runner, &StatementRunner::started, this, &TForm1::statementStarted);
    connect(&runner, &StatementRunner::finished, this, &TForm1::statementFinished);
    runningTimer_.setInterval(QuietRunMs);
    connect(&runningTimer_, &QTimer::timeout, this, &TForm1::showRunningTime);
    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
    guarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    qApp->removeEventFilter(this);
    // The exporter lets go of the spreadsheet, then the query and the connection close.
    delete Excel;
    Database1->Close();
}

void TForm1::createComponents(const EngineSettings& settings) {
    // The grid's columns are the ones the exporter reads.
    const ExportChain chain(this, settings, &DBGrid1->Columns());
    Session1 = chain.session;
    Database1 = chain.database;
    qryExecuta = chain.query;
    DataSource1 = chain.source;
    Excel = chain.excel;
    // Only an alias that names a user asks for the login.
    Database1->SetOnLogin([](const QString& databaseName, QString& userName, QString& password) {
        return userName.isEmpty() || loginDialog(databaseName, userName, password);
    });
    // Shown once the grid is done asking for rows, as any error no handler caught.
    connect(DBGrid1, &TDBGrid::fetchFailed, this, [](const QString& message) { showErrorReport(message); });
    connect(DBGrid1, &TDBGrid::fetchCancelled, this, [this] { StatusBar1->showMessage(Cancelled); });

    progresso = new TProgressDialog(this);
    progresso->setObjectName(QStringLiteral("progresso"));
    progresso->SetCaption(QStringLiteral("Aguarde Por Favor..."));
    progresso->SetText(QStringLiteral("Exportando..."));
    progresso->SetShowCancel(false);
    progresso->SetCenterOnDesktop(true);

    salvar = new TSaveDialog(this);
    salvar->setObjectName(QStringLiteral("salvar"));
    salvar->SetTitle(QStringLiteral("Escolha o Nome Para Salvar o Arquivo Exportado"));
    salvar->SetFilter(
        QStringLiteral("Arquivos Excel (*.xls)|*.xls|Pasta de trabalho do Excel (*.xlsx)|*.xlsx"));
    salvar->SetDefaultExt(QStringLiteral(".xls"));
    salvar->SetOverwritePrompt(false);
}

void TForm1::createExporter() {
    Excel->SetOnProgress(
        [this](QObject* sender, quint32 min, quint32 max, quint32 position, const QString& text,
               bool& keepGoing) { ExcelProgress(sender, min, max, position, text, keepGoing); });
}

void TForm1::createControls() {
    const QFont verdana = pixelFont(QStringLiteral("Verdana"), 11);

    GroupBox1 = new QGroupBox(QStringLiteral("Conectar ao Banco"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(verdana);
    GroupBox1->setFixedHeight(49);

    AliasCombo = new QComboBox(GroupBox1);
    AliasCombo->setObjectName(QStringLiteral("AliasCombo"));
    AliasCombo->setEditable(true);
    AliasCombo->setInsertPolicy(QComboBox::NoInsert);
    AliasCombo->setGeometry(8, 18, 233, 21);

    Button1 = new QPushButton(Connect, GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(248, 16, 89, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });

    btn1 = new QPushButton(QStringLiteral("Salvar Resultados"), GroupBox1);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(344, 16, 129, 25);
    btn1->setEnabled(false);
    connect(btn1, &QPushButton::clicked, this, [this] { guarded([this] { btn1Click(); }); });
    // The controls sit at fixed places: the box, and so the window, never gets narrower than they need.
    GroupBox1->setMinimumWidth(btn1->geometry().right() + 1 + AliasCombo->geometry().left());

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(pixelFont(QStringLiteral("Courier"), 11));
    Memo1->setTabChangesFocus(false);

    GroupBox2 = new QGroupBox(QStringLiteral("Resultado"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(verdana);

    DBGrid1 = new TDBGrid(GroupBox2);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->SetTitleFont(verdana);

    StatusBar1 = new QStatusBar(GroupBox2);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusBar1->setSizeGripEnabled(false);
    auto* panel0 = new QLabel(QStringLiteral("   F2 - Executa Comando SQL(Open)"), StatusBar1);
    panel0->setObjectName(QStringLiteral("StatusPanel0"));
    panel0->setFixedWidth(250);
    auto* panel1 = new QLabel(QStringLiteral("   F3 - Executa Comando SQL(Exec)"), StatusBar1);
    panel1->setObjectName(QStringLiteral("StatusPanel1"));
    panel1->setMinimumWidth(50);
    StatusBar1->addWidget(panel0);
    StatusBar1->addWidget(panel1, 1);
    // Our own: the protocol that encrypts the connection, beside every message of the bar.
    encryption_ = new QLabel(StatusBar1);
    encryption_->setObjectName(QStringLiteral("StatusEncryption"));
    encryption_->setToolTip(QStringLiteral("Conexão cifrada"));
    StatusBar1->addPermanentWidget(encryption_);

    auto* resultLayout = new QVBoxLayout(GroupBox2);
    resultLayout->setContentsMargins(2, 2, 2, 2);
    resultLayout->setSpacing(0);
    resultLayout->addWidget(DBGrid1, 1);
    resultLayout->addWidget(StatusBar1);

    // The splitter under the editor: dragging it changes the editor's height, the results take the rest.
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Memo1);
    Splitter1->addWidget(GroupBox2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->handle(1)->setCursor(Qt::SizeVerCursor);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(GroupBox1);
    layout->addWidget(Splitter1, 1);

    setTabOrder(AliasCombo, Button1);
    setTabOrder(Button1, btn1);
    setTabOrder(btn1, Memo1);
    setTabOrder(Memo1, DBGrid1);

    move(329, 215);
    resize(870, 640);
    Splitter1->setSizes({213, 640 - 49 - 213 - 3});
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        // The designed outer size includes the frame, which is known only once the window is shown.
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        resize(870 - (frame.width() - inner.width()), 640 - (frame.height() - inner.height()));
        move(329, 215);
    }
    // Restoring a minimised window is no new showing: the list is filled, and bad entries reported, once.
    if (!event->spontaneous()) {
        guarded([this] { FormShow(); });
        pointToTheAliasFile();
    }
}

void TForm1::pointToTheAliasFile() {
    const QString hint = missingAliasFileHint(Session1->engineSettings().aliasFile);
    if (hint.isEmpty()) return;
    // Until a connection works the function keys have nothing to run: the place of the file matters more.
    StatusBar1->showMessage(hint);
    StatusBar1->setToolTip(hint);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A statement or an export runs under this window's handlers: it stops first, then the window closes.
    if (exporting_ || running()) {
        closeRequested_ = true;
        stopRunning();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

bool TForm1::running() const {
    return StatementRunner::instance().running();
}

void TForm1::stopRunning() {
    if (exporting_) stopRequested_ = true;
    StatementRunner::instance().cancel();
}

void TForm1::closeWhenDone() {
    if (closeRequested_ && !exporting_ && !running()) QTimer::singleShot(0, this, &QWidget::close);
}

void TForm1::statementStarted() {
    // Rows are being read into the store the grid paints from: it waits with its last picture.
    DBGrid1->viewport()->setUpdatesEnabled(false);
    runningTimer_.start();
}

void TForm1::statementFinished() {
    runningTimer_.stop();
    DBGrid1->viewport()->setUpdatesEnabled(true);
    if (showingRunning_) {
        showingRunning_ = false;
        StatusBar1->clearMessage();
        Memo1->viewport()->setCursor(editorCursor_);
        DBGrid1->viewport()->setCursor(gridCursor_);
        Button1->setEnabled(true);
        btn1->setEnabled(btn1WasEnabled_);
    }
    closeWhenDone();
}

void TForm1::showRunningTime() {
    if (!running()) return;
    if (!showingRunning_) {
        showingRunning_ = true;
        editorCursor_ = Memo1->viewport()->cursor();
        gridCursor_ = DBGrid1->viewport()->cursor();
        Memo1->viewport()->setCursor(Qt::WaitCursor);
        DBGrid1->viewport()->setCursor(Qt::WaitCursor);
        // Held off already; greyed too, so that the user sees it.
        btn1WasEnabled_ = btn1->isEnabled();
        Button1->setEnabled(false);
        btn1->setEnabled(false);
    }
    const qint64 seconds = StatementRunner::instance().elapsed() / 1000;
    StatusBar1->showMessage(QStringLiteral("Executando… %1 s — Esc cancela").arg(seconds));
}

bool TForm1::heldOff(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Esc anywhere in the program, the progress window included, stops what runs.
        stopRunning();
        return true;
    }
    if (!isInput(type) || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    // While an export runs the window takes nothing; while a statement runs, no second command starts,
    // but the editor and the grid can still be scrolled and copied from.
    if (exporting_) return true;
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_F3) return true;
    }
    return widget == GroupBox1 || GroupBox1->isAncestorOf(widget);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (exporting_ || running()) return heldOff(watched, event);
    if (type != QEvent::KeyPress) return false;
    if (!watched->isWidgetType()) {
        // The window system hands every press to our native window first: whatever its address, it is new.
        if (watched == static_cast<QObject*>(windowHandle())) lastKey_ = nullptr;
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this) return false;
    // A key a control ignores travels on to its parent as the same event: look at it only once. Qt builds
    // each new press at the same address, so the address alone cannot tell a new press from one passing up.
    const bool passingUp =
        event == lastKey_ && lastKeyReceiver_ && lastKeyReceiver_->parentWidget() == widget;
    lastKey_ = event;
    lastKeyReceiver_ = widget;
    if (passingUp) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    guarded([&] { FormKeyDown(key->key(), key->modifiers()); });
    return false;
}

void TForm1::FormCreate() {
    Session1->SetActive(true);
}

void TForm1::FormShow() {
    AliasCombo->clear();
    DatabaseListCursor list = DatabaseListCursor::open(Session1->engineSettings().aliasFile);
    DBDesc desc;
    while (list.fetch(desc) == DatabaseListCursor::StatusOk) {
        if (DatabaseListCursor::fieldText(desc.szDbType) == QLatin1String(DriverStandard)) {
            const QString name = DatabaseListCursor::fieldText(desc.szName);
            // The list stays sorted whatever order the engine gives.
            int at = 0;
            while (at < AliasCombo->count() &&
                   AliasCombo->itemText(at).compare(name, Qt::CaseInsensitive) < 0)
                ++at;
            AliasCombo->insertItem(at, name);
        }
    }
    AliasCombo->setCurrentIndex(-1);
    AliasCombo->setEditText(QString());
    // Reports the entries left out of the list; the good ones are listed already.
    list.close();
}

void TForm1::FormKeyDown(int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_F2 && key != Qt::Key_F3) return;
    const QString said = StatusBar1->currentMessage();
    if (said == Cancelled || said == ExportCancelled) StatusBar1->clearMessage();
    qryExecuta->Close();
    qryExecuta->SQL().clear();
    qryExecuta->SQL().append(Memo1->toPlainText());
    try {
        if (key == Qt::Key_F2)
            qryExecuta->Open();
        else
            qryExecuta->ExecSQL();
    } catch (const ECancelled&) {
        // Asked for: no error to report.
        StatusBar1->showMessage(Cancelled);
    }
}

void TForm1::Button1Click() {
    if (Button1->text() == Disconnect) {
        Button1->setText(Connect);
        btn1->setEnabled(false);
        return;
    }
    const QString alias = AliasCombo->currentText();
    if (alias.isEmpty()) {
        showWarning(this, QStringLiteral("Nenhum Banco Selecionado!"));
        return;
    }
    try {
        Database1->Close();
        Database1->SetAliasName(alias);
        encryption_->clear();
        Database1->Open();
        encryption_->setText(Database1->encryption());
        Button1->setText(Disconnect);
        btn1->setEnabled(true);
        Memo1->setFocus();
        StatusBar1->clearMessage();
        StatusBar1->setToolTip(QString());
    } catch (const std::exception& e) {
        Button1->setText(Connect);
        AliasCombo->setEditText(QString());
        AliasCombo->setCurrentIndex(-1);
        showError(this, texts::cannotConnect() + alias + QChar(13) +
                            errorMessage(e));
    }
}

void TForm1::btn1Click() {
    if (!qryExecuta->Active() || qryExecuta->IsEmpty()) {
        showWarning(this, texts::nothingToExport());
        return;
    }
    salvar->SetFileName(QStringLiteral("Arquivo"));
    if (!salvar->Execute()) return;

    ExportOutcome outcome;
    stopRequested_ = false;
    {
        exporting_ = true;
        progresso->Show();
        // Whatever happens inside, the progress window goes and the window takes commands again.
        const auto done = qScopeGuard([this] {
            progresso->Close();
            exporting_ = false;
            closeWhenDone();
        });
        outcome = Excel->exportToFile(salvar->FileName());
    }
    // A failed export must not look like success.
    const QStringList notices = takeSaveNotices();
    if (stopRequested_ && !outcome.saved) {
        // Stopped on request: nothing was saved and any file of that name is as it was.
        StatusBar1->showMessage(ExportCancelled);
        return;
    }
    if (!outcome.saved)
        showError(this, texts::resultsNotSaved() + outcome.error);
    else {
        // What the saved file lacks, and what the save did beside it, told once.
        QStringList warnings = notices;
        if (const QString cut = cutTextsWarning(outcome); !cut.isEmpty()) warnings.prepend(cut);
        if (!warnings.isEmpty()) showWarning(this, warnings.join(QLatin1Char('\n')));
    }
}

void TForm1::ExcelProgress(QObject*, quint32, quint32 max, quint32 position, const QString&,
                           bool& keepGoing) {
    progresso->SetMax(int(max));
    progresso->SetPosition(int(position));
    // Pumping the loop for every row would cost more than the row itself: once per frame keeps it smooth.
    if (!sincePump_.isValid() || sincePump_.elapsed() >= 15 || position == 0 || position == max) {
        QApplication::processEvents();
        sincePump_.start();
    }
    // Esc in the progress window: the walk stops where it is and nothing is saved.
    if (stopRequested_) keepGoing = false;
}

} // namespace quelvar::app
