#include "platform/controls/TDBGrid.h"

#include "platform/controls/DBGridModel.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"

#include "platform/controls/GridCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QHeaderView>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <limits>

namespace quelvar::controls {

using namespace quelvar::data;

TDBGrid::TDBGrid(QWidget* parent)
    : QTableView(parent), columns_(new TDBGridColumns(this)), model_(new DBGridModel(*columns_, this)) {
    setModel(model_);
    connect(columns_, &TDBGridColumns::aboutToRebuild, model_, &DBGridModel::beginRebuild);
    connect(columns_, &TDBGridColumns::rebuilt, this, &TDBGrid::rebuild);
    connect(columns_, &TDBGridColumns::columnChanged, this, &TDBGrid::columnChanged);
    connect(columns_, &TDBGridColumns::dataSetBound, this, &TDBGrid::bindDataSet);
    // Queued: the view is still asking for rows when the failure happens.
    connect(model_, &DBGridModel::fetchFailed, this, &TDBGrid::fetchFailed, Qt::QueuedConnection);
    connect(model_, &DBGridModel::fetchCancelled, this, &TDBGrid::fetchCancelled, Qt::QueuedConnection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A block of cells can be selected, to be copied as a spreadsheet pastes it.
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    // No row numbers, and rows of one height so that long results scroll without measuring rows.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // Values read later may be longer than the first ones: the rows coming into view widen their columns.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TDBGrid::widenForVisibleRows);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TDBGrid::widenForVisibleRows);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &TDBGrid::widenForVisibleRows);
    // A width the user set by hand stays as the user left it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!sizing_ && column < int(userSized_.size())) userSized_[size_t(column)] = true;
    });
}

TDBGrid::~TDBGrid() {
    // The model reads the columns while it is torn down.
    setModel(nullptr);
}

QString TDBGrid::selectedText(bool withTitles) const {
    return selectionAsText(*model_, selectionModel()->selection(), withTitles,
                           [this](int column) { return !isColumnHidden(column); });
}

void TDBGrid::copySelection(bool withTitles) {
    const QString text = selectedText(withTitles);
    if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TDBGrid::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Shift+C is no standard key, so the two are told apart here.
    const auto mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    if (event->key() == Qt::Key_C && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        copySelection(mods & Qt::ShiftModifier);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QFont TDBGrid::TitleFont() const {
    return horizontalHeader()->font();
}

void TDBGrid::SetTitleFont(const QFont& font) {
    horizontalHeader()->setFont(font);
}

void TDBGrid::bindDataSet(TDataSet* dataSet) {
    if (dataSet_) disconnect(dataSet_, nullptr, this, nullptr);
    dataSet_ = dataSet;
    if (dataSet_) {
        connect(dataSet_, &TDataSet::recordChanged, this, &TDBGrid::followCurrentRow);
        connect(dataSet_, &TDataSet::controlsEnabledChanged, this, &TDBGrid::controlsEnabledChanged);
    }
}

// The columns have just been rebuilt from the data set's fields (or emptied).
void TDBGrid::rebuild() {
    TDataSet* dataSet = columns_->openDataSet();
    model_->setDataSet(dataSet);
    model_->endRebuild(dataSet ? visibleRowCapacity() : 0);
    for (int i = 0; i < columns_->Count(); ++i)
        setColumnHidden(i, false);
    if (dataSet) fitColumns();
    if (dataSet && !dataSet->ControlsDisabled()) followCurrentRow();
}

qint64 TDBGrid::visibleRowCapacity() const {
    const int rowHeight = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max<qint64>(32, viewport()->height() / rowHeight + 2);
}

namespace {
bool isDeclaredText(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString;
}
} // namespace

TDBGrid::Measures TDBGrid::measures() const {
    Measures m;
    const QFontMetrics cells = fontMetrics();
    // Declared texts are measured in average letters; dates and numbers in digits, which are wider.
    m.letter = std::max(1, cells.averageCharWidth());
    m.digit = std::max(m.letter, cells.horizontalAdvance(QLatin1Char('0')));
    m.widest = std::max(m.digit, cells.maxWidth());
    m.padding = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 2 * m.digit / 3 + 4;
    m.cap = MaxColumnChars * m.letter;
    return m;
}

void TDBGrid::widenForVisibleRows() {
    if (!dataSet_ || !dataSet_->Active() || dataSet_->ControlsDisabled() || model_->rowCount() == 0) return;
    const int first = std::max(0, rowAt(0));
    int last = rowAt(viewport()->height() - 1);
    if (last < 0) last = model_->rowCount() - 1;
    const Measures m = measures();
    const QFontMetrics cells = fontMetrics();
    sizing_ = true;
    const auto done = qScopeGuard([this] { sizing_ = false; });
    for (int i = 0; i < columns_->Count() && i < int(userSized_.size()); ++i) {
        const TField* field = columns_->Items(i)->Field();
        if (!field || userSized_[size_t(i)] || isColumnHidden(i)) continue;
        int room = columnWidth(i) - m.padding;
        if (room >= m.cap) continue;
        for (int row = first; row <= last && room < m.cap; ++row) {
            const QString text = dataSet_->displayTextAt(row, field);
            // Most texts are short enough to fit however wide their letters: those are not measured.
            if (qsizetype(room / m.widest) >= text.size()) continue;
            room = std::max(room, std::min(cells.horizontalAdvance(text), m.cap));
        }
        if (room + m.padding > columnWidth(i)) setColumnWidth(i, room + m.padding);
    }
}

void TDBGrid::fitColumns() {
    const QFontMetrics cells = fontMetrics();
    const QFontMetrics titles(horizontalHeader()->font());
    const Measures ms = measures();
    const int letter = ms.letter, digit = ms.digit, padding = ms.padding, cap = ms.cap;
    sizing_ = true;
    const auto done = qScopeGuard([this] { sizing_ = false; });
    userSized_.assign(size_t(columns_->Count()), false);
    for (int i = 0; i < columns_->Count(); ++i) {
        const TColumn* column = columns_->Items(i);
        const TField* field = column->Field();
        // The declared width, and the first rows for what only the values can tell.
        int content = 0;
        if (field) content = field->DisplayWidth() * (isDeclaredText(field->DataType()) ? letter : digit);
        for (int row = 0; field && row < model_->rowCount() && content < cap; ++row)
            content = std::max(content, cells.horizontalAdvance(dataSet_->displayTextAt(row, field)));
        const int title = titles.horizontalAdvance(column->TitleCaption());
        setColumnWidth(i, std::max(std::min(content, cap), title) + padding);
    }
}

void TDBGrid::columnChanged(int index) {
    const TColumn* column = columns_->Items(index);
    if (!column) return;
    setColumnHidden(index, !column->Visible());
    model_->columnChanged(index);
}

void TDBGrid::followCurrentRow() {
    if (!dataSet_ || !dataSet_->Active() || dataSet_->RecNo() < 1) return;
    const qint64 row = dataSet_->RecNo() - 1;
    model_->ensureRows(row + 1);
    if (row >= model_->rowCount()) return;
    int column = currentIndex().isValid() ? currentIndex().column() : 0;
    while (column < columns_->Count() && isColumnHidden(column))
        ++column;
    if (column >= columns_->Count()) column = 0;
    following_ = true;
    setCurrentIndex(model_->index(int(row), column));
    following_ = false;
}

void TDBGrid::controlsEnabledChanged(bool enabled) {
    viewport()->setUpdatesEnabled(enabled);
    if (enabled) {
        followCurrentRow();
        viewport()->update();
    }
}

void TDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // A row picked in the grid becomes the data set's current row.
    if (following_ || !current.isValid() || !dataSet_ || !dataSet_->Active() || dataSet_->ControlsDisabled())
        return;
    if (current.row() + 1 != dataSet_->RecNo()) {
        following_ = true;
        dataSet_->SetRecNo(current.row() + 1);
        following_ = false;
    }
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // The view knows only the rows read so far: going to the end reads the rest first, as the data set's
    // Last does, so Ctrl+End lands on the last row of the result and not of the rows scrolled past.
    const bool toLastRow = cursorAction == MoveEnd && (modifiers & Qt::ControlModifier);
    if (toLastRow && model_->canFetchMore(QModelIndex())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        model_->ensureRows(std::numeric_limits<qint64>::max());
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

} // namespace quelvar::controls
