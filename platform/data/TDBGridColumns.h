#pragma once

#include "platform/data/TField.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

class TDBGrid;

// One column of a grid: which field it shows, under which title, and whether it is shown at all.
class TColumn {
public:
    TColumn(TDBGrid* grid, int index, TField* field, const QString& titleCaption);

    int Index() const { return index_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    QString TitleCaption() const { return titleCaption_; }
    void SetTitleCaption(const QString& caption);
    // nullptr when the column is bound to no field.
    TField* Field() const;
    void SetField(TField* field);

private:
    TDBGrid* grid_;
    int index_;
    QPointer<TField> field_;
    QString titleCaption_;
    bool visible_ = true;
};

// The grid's columns, in order. Rebuilt from the fields whenever a result opens; empty while none is open.
class TDBGridColumns {
public:
    int Count() const { return int(items_.size()); }
    TColumn* Items(int index) const;
    TColumn* operator[](int index) const { return Items(index); }

private:
    friend class TDBGrid;
    std::vector<std::unique_ptr<TColumn>> items_;
};
