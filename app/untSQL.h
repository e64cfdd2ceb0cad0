#pragma once

#include "platform/engine/EngineSettings.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QStatusBar;

namespace quelvar::forms {
class TProgressDialog;
class TSaveDialog;
} // namespace quelvar::forms

namespace quelvar::data {
class TDataSource;
class TDatabase;
class TQuery;
class TSession;
} // namespace quelvar::data

namespace quelvar::controls {
class TDBGrid;
} // namespace quelvar::controls

namespace quelvar::exporter {
class TDBGridExcelExport;
} // namespace quelvar::exporter

namespace quelvar::app {

// The program's one window: connect to an alias, run SQL on F2/F3, save the rows on screen.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // settings: the engine's, as the program read them at start.
    explicit TForm1(const engine::EngineSettings& settings, QWidget* parent = nullptr);
    ~TForm1() override;

    // Visual controls.
    QGroupBox* GroupBox1;
    QComboBox* AliasCombo;
    QPushButton* Button1;
    QPushButton* btn1;
    QPlainTextEdit* Memo1;
    QSplitter* Splitter1;
    QGroupBox* GroupBox2;
    controls::TDBGrid* DBGrid1;
    QStatusBar* StatusBar1;

    // Non-visual components.
    data::TSession* Session1;
    data::TDatabase* Database1;
    data::TQuery* qryExecuta;
    data::TDataSource* DataSource1;
    exporter::TDBGridExcelExport* Excel;
    forms::TProgressDialog* progresso;
    forms::TSaveDialog* salvar;

    // True while "Salvar Resultados" runs: the window then takes no other command.
    bool exporting() const { return exporting_; }
    // True while a statement or a read of rows runs beside the window: Esc stops it.
    bool running() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createComponents(const engine::EngineSettings& settings);
    void createExporter();
    void pointToTheAliasFile();

    void FormCreate();
    void FormShow();
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void Button1Click();
    void btn1Click();
    void ExcelProgress(QObject* sender, quint32 min, quint32 max, quint32 position, const QString& text,
                       bool& keepGoing);

    // While a statement runs: the time in the status bar, the wait cursor; the commands are held off.
    void statementStarted();
    void statementFinished();
    void showRunningTime();
    // Esc, or closing the window: the statement stops, and the export with it.
    void stopRunning();
    void closeWhenDone();
    bool heldOff(QObject* watched, QEvent* event);

    bool exporting_ = false;
    bool stopRequested_ = false;
    bool closeRequested_ = false;
    bool showingRunning_ = false;
    bool btn1WasEnabled_ = false;
    QLabel* encryption_ = nullptr;
    QTimer runningTimer_;
    QCursor editorCursor_;
    QCursor gridCursor_;
    bool placed_ = false;
    QElapsedTimer sincePump_;
    const QEvent* lastKey_ = nullptr;
    QPointer<QWidget> lastKeyReceiver_;
};

} // namespace quelvar::app
