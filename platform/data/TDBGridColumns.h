#pragma once

#include "platform/data/TDataSet.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TField.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

namespace quelvar::data {

class TDBGridColumns;

// One column of a grid: which field it shows, under which title, and whether it is shown at all.
class TColumn {
public:
    TColumn(TDBGridColumns* owner, int index, TField* field, const QString& titleCaption);

    int Index() const { return index_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    QString TitleCaption() const { return titleCaption_; }
    void SetTitleCaption(const QString& caption);
    // nullptr when the column is bound to no field.
    TField* Field() const;
    void SetField(TField* field);

private:
    TDBGridColumns* owner_;
    int index_;
    QPointer<TField> field_;
    QString titleCaption_;
    bool visible_ = true;
};

// A grid's columns over the data set of its data source, in order: rebuilt from the fields whenever a result
// opens, empty while none is open. Needs no widget, so an export reads the same columns with or without a
// grid on screen; a grid shows them.
class TDBGridColumns : public QObject {
    Q_OBJECT
public:
    explicit TDBGridColumns(QObject* parent = nullptr);
    ~TDBGridColumns() override;

    TDataSource* DataSource() const { return source_; }
    void SetDataSource(TDataSource* source);
    // The open data set the columns were built from; nullptr while none is open.
    TDataSet* openDataSet() const;
    // The data set of the data source, open or not.
    TDataSet* boundDataSet() const { return dataSet_; }

    int Count() const { return int(items_.size()); }
    TColumn* Items(int index) const;
    TColumn* operator[](int index) const { return Items(index); }

signals:
    // Around every rebuild: the old columns are still there before, the new ones after.
    void aboutToRebuild();
    void rebuilt();
    void columnChanged(int index);
    // Another data set (or none) is now behind the columns.
    void dataSetBound(TDataSet* dataSet);

private:
    friend class TColumn;
    void bindDataSet();
    void rebuild();

    QPointer<TDataSource> source_;
    QPointer<TDataSet> dataSet_;
    std::vector<std::unique_ptr<TColumn>> items_;
};

} // namespace quelvar::data
