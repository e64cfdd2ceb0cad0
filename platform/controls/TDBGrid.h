#pragma once

#include "platform/data/TDBGridColumns.h"
#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"

#include <QString>

#include <QFont>
#include <QPointer>
#include <QTableView>
#include <vector>

namespace quelvar::controls {

class DBGridModel;

// A read-only table of the data set of its data source: one column per field, titled with the field's name,
// following the data set's current row.
class TDBGrid : public QTableView {
    Q_OBJECT
public:
    // The platform's names, kept as the component's public surface; our own additions below are camelCase.
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    data::TDataSource* DataSource() const { return columns_->DataSource(); }
    void SetDataSource(data::TDataSource* source) { columns_->SetDataSource(source); }
    data::TDBGridColumns& Columns() { return *columns_; }
    const data::TDBGridColumns& Columns() const { return *columns_; }
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    // The selected cells as tab-separated text, as the grid shows them (Ctrl+C), with the column titles
    // first when asked (Ctrl+Shift+C); copySelection puts it on the clipboard.
    QString selectedText(bool withTitles) const;
    void copySelection(bool withTitles);

signals:
    // Rows could not be read while the view asked for them; sent once the view is done.
    void fetchFailed(const QString& message);
    void fetchCancelled();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    void columnChanged(int index);
    void bindDataSet(data::TDataSet* dataSet);
    void rebuild();
    void fitColumns();
    void widenForVisibleRows();
    // Font measures the column widths are made of, in pixels.
    struct Measures {
        int letter = 1, digit = 1, widest = 1, padding = 0, cap = 0;
    };
    Measures measures() const;
    void followCurrentRow();
    void controlsEnabledChanged(bool enabled);
    qint64 visibleRowCapacity() const;

    QPointer<data::TDataSet> dataSet_;
    data::TDBGridColumns* columns_;
    DBGridModel* model_;
    bool following_ = false;
    // Set while the grid itself sizes columns; per column, whether the user has sized it by hand.
    bool sizing_ = false;
    std::vector<bool> userSized_;

public:
    // No column grows wider than this many characters, however long its declared text.
    static constexpr int MaxColumnChars = 32;
};

} // namespace quelvar::controls
