/*
 * Checks a grid widget together with its model and the data set behind it, against small tables
 * made by SQL. Before each test a new database, data source and grid are linked; the test then
 * opens a query on the database, which alone refills the grid, and reads the model or the widget.
 * Movement goes both ways: a step in the data set moves the grid's current row, and a cell picked
 * in the grid moves the data set. Rows are read in batches, so several checks depend on how many
 * have been fetched so far. Tests of painting or column widths first wait until the window is
 * exposed.
 */
#include "tests/data/TestDatabase.h"

#include "platform/controls/TDBGrid.h"
#include "platform/data/TDataSource.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace quelvar::controls;

namespace {
// The second row of p is null in every column but id, and the third holds a price stored as a
// whole number. The table big has 50,000 rows, far more than a view reads at once, while longa has
// a long declared text with a short value and a long title. In conta, decimals with a declared
// scale stand beside numbers that have none.
const char* const Shop =
    "CREATE TABLE p (id INTEGER, nome VARCHAR(20), preco NUMERIC(10,2), criado DATE,"
    " alterado TIMESTAMP, foto BLOB);"
    "INSERT INTO p VALUES (1, 'Café', 12.5, '2024-01-31', '2024-01-31 09:05:00', x'00'),"
    " (2, NULL, NULL, NULL, NULL, NULL), (3, 'Chá', 3, '2023-12-01', '2023-12-01 23:59:59', NULL);"
    "CREATE TABLE big (i INTEGER, s TEXT);"
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 50000)"
    " INSERT INTO big SELECT x, 'linha ' || x FROM c;"
    "CREATE TABLE longa (texto VARCHAR(500), identificador_do_registro_no_sistema INTEGER);"
    "INSERT INTO longa VALUES ('curto', 7);"
    "CREATE TABLE conta (valor DECIMAL(10,2), taxa NUMERIC(6, 4), livre NUMERIC, real DOUBLE);"
    "INSERT INTO conta VALUES (27.8, 0.5, 27.8, 27.8), (-1.5, 3, 3, 3), (12345678.9, 0, 0.25, 0.25);";

// Counts the paintings of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the widget; true would swallow the painting that is
    // being counted.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};
} // namespace

class GridTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void modelPassesTester();
    void columnsFollowFields();
    void cellText_data();
    void cellText();
    void opensWithVisibleRowsOnly();
    void followsCurrentRowUnlessDisabled();
    void rowPickedInGridMovesDataSet();
    void ctrlEndGoesToTheLastRow();
    void columnsShowWholeValues();
    void scaledDecimalsShowTheirScale_data();
    void scaledDecimalsShowTheirScale();
    void computedColumnsHoldTheirTypesUsualValues_data();
    void computedColumnsHoldTheirTypesUsualValues();
    void columnsWidenForLongerValuesComingIntoView();
    void rowsThatFailToReadAreSentOnceTheViewIsDone();
    void copiesSelectionAsASpreadsheetPastesIt_data();
    void copiesSelectionAsASpreadsheetPastesIt();

private:
    // Each of these uses the one declared above it, so they are made in this order and released in
    // the opposite one.
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<TDataSource> source_;
    std::unique_ptr<TDBGrid> grid_;
};

// Everything is linked before a query is open, so a test starts with a grid of no columns. The
// fixed size limits how many rows are visible, which the checks on fetched rows rely on.
void GridTest::init() {
    db_ = std::make_unique<TestDatabase>(Shop);
    source_ = std::make_unique<TDataSource>();
    source_->SetDataSet(&db_->query);
    grid_ = std::make_unique<TDBGrid>();
    grid_->resize(400, 300);
    grid_->SetDataSource(source_.get());
}

// The grid was given a plain pointer to the source, and the source one to the query inside the
// database, so the users go first and the database last.
void GridTest::cleanup() {
    grid_.reset();
    source_.reset();
    db_.reset();
}

void GridTest::modelPassesTester() {
    // The tester listens to the model's signals and fails the test when they do not agree with its
    // contents. The steps below are there mostly to set off such signals: fetching, reading to the
    // end, a new result, changed columns and closing.
    QAbstractItemModelTester tester(grid_->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    db_->open(QStringLiteral("SELECT * FROM big"));
    // The table's 50,000 rows are not all read on opening, so there must be more to ask for.
    QVERIFY(grid_->model()->canFetchMore(QModelIndex()));
    grid_->model()->fetchMore(QModelIndex());
    db_->query.Last();
    db_->open(QStringLiteral("SELECT * FROM p"));
    QCOMPARE(grid_->model()->rowCount(), 3);
    // Three rows fit in the first read, and the model must know that the result has ended, or a
    // view would keep asking.
    QVERIFY(!grid_->model()->canFetchMore(QModelIndex()));
    // Taking away a field and changing a title alter cells and headings while the result stays
    // open, which the model has to announce too.
    grid_->Columns().Items(1)->SetField(nullptr);
    grid_->Columns().Items(2)->SetTitleCaption(QStringLiteral("Preço"));
    db_->query.Close();
    QCOMPARE(grid_->model()->rowCount(), 0);
    QCOMPARE(grid_->model()->columnCount(), 0);
}

void GridTest::columnsFollowFields() {
    QCOMPARE(grid_->Columns().Count(), 0);
    db_->open(QStringLiteral("SELECT id, nome AS \"Nome do produto\", preco\nFROM p"));
    // The reference is kept while another query opens and closes below, so the grid has to refill
    // this same object and not replace it.
    const TDBGridColumns& columns = grid_->Columns();
    QCOMPARE(columns.Count(), 3);
    QStringList titles;
    for (int i = 0; i < columns.Count(); ++i) {
        QCOMPARE(columns.Items(i)->Field(), db_->query.Fields(i));
        QVERIFY(columns.Items(i)->Visible());
        titles << grid_->model()->headerData(i, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, QStringList({"id", "Nome do produto", "preco"}));

    columns.Items(0)->SetVisible(false);
    QVERIFY(grid_->isColumnHidden(0));
    columns.Items(2)->SetTitleCaption(QStringLiteral("Preço"));
    QCOMPARE(grid_->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Preço"));
    // A column without a field stays in its place and shows empty cells.
    columns.Items(1)->SetField(nullptr);
    QCOMPARE(grid_->model()->index(0, 1).data().toString(), QString());

    // A new result brings its own columns, all shown again.
    db_->open(QStringLiteral("SELECT nome FROM p"));
    QCOMPARE(columns.Count(), 1);
    QVERIFY(!grid_->isColumnHidden(0));
    QCOMPARE(columns.Items(0)->TitleCaption(), QStringLiteral("nome"));

    QFont font(QStringLiteral("Sans"), 11, QFont::Bold);
    grid_->SetTitleFont(font);
    // The font has to reach the header widget as well as the grid's own property, so both are read
    // back.
    QCOMPARE(grid_->TitleFont().bold(), true);
    QCOMPARE(grid_->horizontalHeader()->font().pointSize(), 11);

    db_->query.Close();
    QCOMPARE(columns.Count(), 0);
}

void GridTest::rowsThatFailToReadAreSentOnceTheViewIsDone() {
    QSignalSpy failed(grid_.get(), &TDBGrid::fetchFailed);
    // Row 300 overflows: the first rows open, the failure comes when the view asks for more.
    db_->open(QStringLiteral("SELECT CASE WHEN i < 300 THEN i ELSE abs(-9223372036854775807 - 1) END FROM big"));
    // Fewer than 300 rows shows that opening stopped short of the bad row; otherwise the failure
    // would come from open() and not from the fetches below.
    const int shown = grid_->model()->rowCount();
    QVERIFY(shown > 0 && shown < 300);
    // Asking twice in a row is what a view may do while it lays out its rows; both requests
    // together must give one message.
    grid_->model()->fetchMore(QModelIndex());
    grid_->model()->fetchMore(QModelIndex());
    QCOMPARE(failed.count(), 0); // not while the view is still asking
    // The signal waits for the event loop, which QTRY_COMPARE keeps running until the count is
    // reached or time runs out.
    QTRY_COMPARE(failed.count(), 1);
    QVERIFY2(failed.first().first().toString().contains(QStringLiteral("overflow")),
             qPrintable(failed.first().first().toString()));
    // The rows read before the failure stay in the grid.
    QCOMPARE(grid_->model()->rowCount(), 299);
}

// Rows count from 0 in the order of id, so row 1 is the one of nulls. The last column tells
// whether the text is aligned to the right.
void GridTest::cellText_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("right");
    QTest::newRow("integer") << 0 << "id"
                             << "1" << true;
    QTest::newRow("text") << 0 << "nome"
                          << "Café" << false;
    // Stored as 12.5 but shown with two digits, because the column is declared NUMERIC(10,2).
    QTest::newRow("decimal") << 0 << "preco"
                             << "12,50" << true;
    QTest::newRow("decimal stored whole") << 2 << "preco"
                                          << "3,00" << true;
    QTest::newRow("date") << 0 << "criado"
                          << "31/01/2024" << false;
    QTest::newRow("timestamp") << 2 << "alterado"
                               << "01/12/2023 23:59:59" << false;
    QTest::newRow("blob") << 0 << "foto"
                          << "(BLOB)" << false;
    QTest::newRow("null text") << 1 << "nome"
                               << "" << false;
    // The alignment follows the column's type and not the value, so an empty cell in a number
    // column is still on the right.
    QTest::newRow("null number") << 1 << "preco"
                                 << "" << true;
    QTest::newRow("null date") << 1 << "criado"
                               << "" << false;
}

void GridTest::cellText() {
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(QString, text);
    QFETCH(bool, right);
    db_->open(QStringLiteral("SELECT * FROM p ORDER BY id"));
    // The column is found by name, so the table of cases does not depend on the order of the
    // fields.
    const int c = db_->query.FieldByName(column)->Index();
    const QModelIndex index = grid_->model()->index(row, c);
    QCOMPARE(index.data().toString(), text);
    const auto alignment = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    QCOMPARE(bool(alignment & Qt::AlignRight), right);
    QVERIFY(!(grid_->model()->flags(index) & Qt::ItemIsEditable));
}

void GridTest::opensWithVisibleRowsOnly() {
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    db_->open(QStringLiteral("SELECT * FROM big"));
    // The view lays out its rows and asks for more from the event loop, so the fetched count means
    // something only after this.
    QCoreApplication::processEvents();
    const qint64 opened = db_->query.fetchedCount();
    // The lower bound shows that the visible part was filled, and the upper one that far less than
    // the table was read.
    QVERIFY2(opened >= 10 && opened <= 300, qPrintable(QString::number(opened)));
    QCOMPARE(grid_->model()->index(0, 1).data().toString(), QStringLiteral("linha 1"));

    // Scrolling to the end reads one more batch, not the whole table.
    grid_->verticalScrollBar()->setValue(grid_->verticalScrollBar()->maximum());
    // The scroll bar's maximum covers only the rows known so far, so its end is the end of what
    // was loaded, and reaching it asks for the next batch.
    QTRY_VERIFY(db_->query.fetchedCount() > opened);
    QVERIFY(db_->query.fetchedCount() < 2000);
}

void GridTest::followsCurrentRowUnlessDisabled() {
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    db_->open(QStringLiteral("SELECT * FROM big"));
    QCOMPARE(grid_->currentIndex().row(), 0);
    db_->query.Next();
    QCOMPARE(grid_->currentIndex().row(), 1);

    PaintCounter counter;
    // A scrolling view paints on its viewport, not on the widget itself, so the filter goes there.
    // Qt drops the filter when the counter is destroyed at the end of the test.
    grid_->viewport()->installEventFilter(&counter);
    // The calls nest: two of them need two EnableControls() before the grid follows again.
    db_->query.DisableControls();
    db_->query.DisableControls();
    for (int k = 0; k < 500; ++k)
        db_->query.Next();
    // A repaint is asked for on purpose; while the controls are disabled it must not lead to any
    // painting.
    grid_->viewport()->update();
    QCoreApplication::processEvents();
    QCOMPARE(grid_->currentIndex().row(), 1);
    QCOMPARE(counter.paints, 0);
    // The data set has moved on past 500 rows, yet the model has not told the view about them.
    QCOMPARE(grid_->model()->rowCount() < 500, true);

    // This takes back one of the two calls, so the grid still stands at row 1.
    db_->query.EnableControls();
    QVERIFY(db_->query.ControlsDisabled());
    QCOMPARE(grid_->currentIndex().row(), 1);
    db_->query.EnableControls();
    QVERIFY(!db_->query.ControlsDisabled());
    // Row 1 plus the 500 steps made while disabled: the grid jumps to the last position at once.
    QCOMPARE(grid_->currentIndex().row(), 501);
    QTRY_VERIFY(counter.paints > 0);
    db_->query.EnableControls(); // one too many does no harm
    QVERIFY(!db_->query.ControlsDisabled());
}

void GridTest::rowPickedInGridMovesDataSet() {
    db_->open(QStringLiteral("SELECT * FROM p ORDER BY id"));
    grid_->setCurrentIndex(grid_->model()->index(2, 1));
    // RecNo counts from 1 and the model's rows from 0, so row 2 is record 3.
    QCOMPARE(db_->query.RecNo(), 3);
    QCOMPARE(db_->query.FieldByName(QStringLiteral("nome"))->AsString(), QStringLiteral("Chá"));
}

// Widgets need a QApplication, which this main function makes. The slots defined below it are
// found as well, since the class has already declared them.
QTEST_MAIN(GridTest)
#include "tst_grid.moc"

void GridTest::ctrlEndGoesToTheLastRow() {
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    db_->open(QStringLiteral("SELECT * FROM big"));
    grid_->setFocus();
    // The key press itself has to read the remaining rows, since the current row is checked right
    // after it with no wait.
    QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid_->currentIndex().row(), 49999);
    QCOMPARE(grid_->model()->index(grid_->currentIndex().row(), 0).data().toString(),
             QStringLiteral("50000"));
    QCOMPARE(db_->query.RecNo(), 50000);
    // A busy cursor set for the long read must be gone by now, or it would stay over the whole
    // application.
    QVERIFY(!QApplication::overrideCursor());

    // End alone stays in the row; Ctrl+Home goes back to the first.
    QTest::keyClick(grid_.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(db_->query.RecNo(), 1);
    QTest::keyClick(grid_.get(), Qt::Key_End);
    QCOMPARE(db_->query.RecNo(), 1);
}

void GridTest::columnsShowWholeValues() {
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    db_->open(QStringLiteral("SELECT * FROM p"));
    const QFontMetrics cells = grid_->fontMetrics();
    const QFontMetrics titles(grid_->horizontalHeader()->font());
    for (int c = 0; c < grid_->model()->columnCount(); ++c) {
        const QString title = grid_->model()->headerData(c, Qt::Horizontal).toString();
        // The comparison is strict, as a text exactly as wide as its column would leave no room
        // for the margins. Titles are measured in the header's font, which can differ from that of
        // the cells.
        QVERIFY2(titles.horizontalAdvance(title) < grid_->columnWidth(c), qPrintable(title));
        for (int r = 0; r < grid_->model()->rowCount(); ++r) {
            const QString text = grid_->model()->index(r, c).data().toString();
            QVERIFY2(cells.horizontalAdvance(text) < grid_->columnWidth(c), qPrintable(title + ": " + text));
        }
    }
    // The declared size counts, not only the values read: a 20-character name fits whole.
    const int nome = db_->query.FieldByName(QStringLiteral("nome"))->Index();
    // The longest name read is only four letters, so a width this large can come only from
    // VARCHAR(20).
    QVERIFY(grid_->columnWidth(nome) >= 20 * cells.averageCharWidth());

    // A long declared text stops at the cap; a long title still fits.
    db_->open(QStringLiteral("SELECT * FROM longa"));
    // The unit for the cap is the wider of an average character and a digit, as either may be
    // larger in a given font.
    const int charWidth = std::max(cells.averageCharWidth(), cells.horizontalAdvance(QLatin1Char('0')));
    // VARCHAR(500) asks for far more than the cap; the two extra characters leave room for the
    // margins.
    QVERIFY2(grid_->columnWidth(0) < (TDBGrid::MaxColumnChars + 2) * charWidth,
             qPrintable(QString::number(grid_->columnWidth(0))));
    QVERIFY(titles.horizontalAdvance(QStringLiteral("identificador_do_registro_no_sistema")) <
            grid_->columnWidth(1));
}

void GridTest::scaledDecimalsShowTheirScale_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("DECIMAL(10,2)") << 0 << "valor"
                                   << "27,80";
    QTest::newRow("negative") << 1 << "valor"
                              << "-1,50";
    // The grid shows no thousands separator.
    QTest::newRow("large") << 2 << "valor"
                           << "12345678,90";
    // The declaration has a blank after the comma, and the scale must be read all the same.
    QTest::newRow("NUMERIC(6, 4)") << 0 << "taxa"
                                   << "0,5000";
    QTest::newRow("stored whole") << 1 << "taxa"
                                  << "3,0000";
    QTest::newRow("zero") << 2 << "taxa"
                          << "0,0000";
    // With no scale declared there is nothing to fill up to, so only the digits of the value
    // appear: 27,8 and not 27,80.
    QTest::newRow("NUMERIC with no scale") << 0 << "livre"
                                           << "27,8";
    QTest::newRow("NUMERIC with no scale, whole") << 1 << "livre"
                                                  << "3";
    QTest::newRow("DOUBLE") << 2 << "real"
                            << "0,25";
}

// A decimal of a declared scale shows all of its digits, as the column holds it.
void GridTest::scaledDecimalsShowTheirScale() {
    QFETCH(int, row);
    QFETCH(QString, column);
    QFETCH(QString, text);
    // There is no ORDER BY, so the row numbers of the cases follow the order in which conta was
    // filled.
    db_->open(QStringLiteral("SELECT * FROM conta"));
    const int c = db_->query.FieldByName(column)->Index();
    QCOMPARE(grid_->model()->index(row, c).data().toString(), text);
}

void GridTest::computedColumnsHoldTheirTypesUsualValues_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("usual");
    // Fifteen digits and a minus sign stand for a wide integer, while the first rows read are as
    // short as 3, 6 and 9.
    QTest::newRow("integer product") << "SELECT i * 3 AS n FROM big"
                                     << "-999999999999999";
    QTest::newRow("count") << "SELECT count(*) AS n FROM big"
                           << "999999999999999";
    QTest::newRow("division") << "SELECT i / 7.0 AS n FROM big"
                              << "-9,99999999999999";
    // A sum no longer carries the scale declared for valor, so it needs the room of a number with
    // many decimals.
    QTest::newRow("sum of decimals") << "SELECT sum(valor) AS n FROM conta"
                                     << "-9,99999999999999";
}

// A column with no declared size has room for its type's usual values from the start, not only for the
// first rows' values.
void GridTest::computedColumnsHoldTheirTypesUsualValues() {
    QFETCH(QString, sql);
    QFETCH(QString, usual);
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    db_->open(sql);
    const QFontMetrics cells = grid_->fontMetrics();
    // On failure the message gives both widths in pixels, since they depend on the fonts of the
    // machine.
    QVERIFY2(
        cells.horizontalAdvance(usual) < grid_->columnWidth(0),
        qPrintable(QStringLiteral("%1 < %2").arg(cells.horizontalAdvance(usual)).arg(grid_->columnWidth(0))));
}

// Values read later can be longer than any the first rows or the type foretold: once they come into view
// their column widens, up to the cap; a column the user sized stays as it is.
void GridTest::columnsWidenForLongerValuesComingIntoView() {
    grid_->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid_.get()));
    // Only the last eleven rows, from 49990 on, hold the long texts, so neither the first batch
    // nor the type can foretell them. The printf gives sixty letters x.
    db_->open(QStringLiteral("SELECT CASE WHEN i < 49990 THEN i ELSE 'o registro de número ' || i END AS v,"
                             " CASE WHEN i < 49990 THEN 'a' ELSE printf('%.60c', 'x') END AS t FROM big"));
    const int before = grid_->columnWidth(0);
    grid_->setFocus();
    QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid_->currentIndex().row(), 49999);
    const QFontMetrics cells = grid_->fontMetrics();
    const QString last = grid_->model()->index(49999, 0).data().toString();
    QCOMPARE(last, QStringLiteral("o registro de número 50000"));
    QVERIFY2(
        cells.horizontalAdvance(last) < grid_->columnWidth(0),
        qPrintable(QStringLiteral("%1 < %2").arg(cells.horizontalAdvance(last)).arg(grid_->columnWidth(0))));
    QVERIFY(grid_->columnWidth(0) > before);
    // Sixty letters: the column stops at the cap.
    const int charWidth = std::max(cells.averageCharWidth(), cells.horizontalAdvance(QLatin1Char('0')));
    // The lower bound shows that this column widened too and did not just keep the width its
    // single letters needed.
    QVERIFY(grid_->columnWidth(1) > 20 * cells.averageCharWidth());
    QVERIFY(grid_->columnWidth(1) < (TDBGrid::MaxColumnChars + 2) * charWidth);

    // Resizing the section stands for the user dragging it. The width is read back, because the
    // header may not go as narrow as it was asked to.
    grid_->horizontalHeader()->resizeSection(0, 20);
    const int narrowed = grid_->columnWidth(0);
    // Going away and back brings the long texts into view again, which would widen a column that
    // the user had not sized.
    QTest::keyClick(grid_.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid_.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(grid_->columnWidth(0), narrowed);
}

void GridTest::copiesSelectionAsASpreadsheetPastesIt_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QRect>("cells"); // columns x, rows y, as selected
    QTest::addColumn<int>("hidden");   // a column hidden in the grid, or -1
    QTest::addColumn<bool>("titles");
    QTest::addColumn<QString>("text");
    const QString shop = QStringLiteral("SELECT id, nome, preco, criado, alterado FROM p ORDER BY id");
    // A single cell is copied without a tab or a line break after it.
    QTest::newRow("one cell") << shop << QRect(1, 0, 1, 1) << -1 << false << "Café";
    // Numbers and dates as the grid shows them; a null is an empty cell.
    QTest::newRow("block") << shop << QRect(0, 0, 5, 2) << -1 << false
                           << "1\tCafé\t12,50\t31/01/2024\t31/01/2024 09:05:00\n2\t\t\t\t";
    // The rectangle starts at column 2, row 2, and is two columns wide: price and date of the
    // third product, below their titles.
    QTest::newRow("with titles") << shop << QRect(2, 2, 2, 1) << -1 << true
                                 << "preco\tcriado\n3,00\t01/12/2023";
    // The selection covers columns 0 to 2 with column 1 hidden, so its title and its value are
    // both missing, with no empty place left for them.
    QTest::newRow("a hidden column is left out") << shop << QRect(0, 0, 3, 1) << 1 << true
                                                 << "id\tpreco\n1\t12,50";
    // A tab, a line break or a quote would split the cell where it is pasted.
    QTest::newRow("texts that would split a cell")
        << QStringLiteral("SELECT 'a' || char(9) || 'b' AS t, 'linha 1' || char(10) || 'linha 2' AS \"dois\nlinhas\","
                          " 'diz \"oi\"' AS q")
        << QRect(0, 0, 3, 1) << -1 << true
        << "t\t\"dois\nlinhas\"\tq\n\"a\tb\"\t\"linha 1\nlinha 2\"\t\"diz \"\"oi\"\"\"";
}

void GridTest::copiesSelectionAsASpreadsheetPastesIt() {
    QFETCH(QString, sql);
    QFETCH(QRect, cells);
    QFETCH(int, hidden);
    QFETCH(bool, titles);
    QFETCH(QString, text);
    db_->open(sql);
    // Hiding comes after open(), because a new result brings new columns that are all shown.
    if (hidden >= 0) grid_->Columns().Items(hidden)->SetVisible(false);
    const QAbstractItemModel* model = grid_->model();
    // The right and bottom of a QRect are its last column and row, so 5 by 2 cells from 0, 0 end
    // at column 4, row 1, which is the corner a selection needs.
    grid_->selectionModel()->select(
        QItemSelection(model->index(cells.top(), cells.left()), model->index(cells.bottom(), cells.right())),
        QItemSelectionModel::ClearAndSelect);
    QCOMPARE(grid_->selectedText(titles), text);

    // The keys put the same text on the clipboard.
    QGuiApplication::clipboard()->clear();
    // Ctrl+C copies the cells alone and Ctrl+Shift+C adds the titles. With the clipboard emptied
    // before, a key that does nothing cannot pass on text left by an earlier case.
    QTest::keyClick(grid_.get(), Qt::Key_C, titles ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}
