#pragma once

#include "app/untSQL.h"
#include "platform/controls/TDBGrid.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "tests/support/ModalRecorder.h"
#include "tests/support/TestAliases.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace quelvar::app;
using namespace quelvar::controls;
using namespace quelvar::data;

// The real window, shown and active, over a private copy of the demo database.
struct Window {
    TestAliases aliases;
    ModalRecorder modals;
    std::unique_ptr<TForm1> form;

    explicit Window(const QString& aliasText = QString()) {
        if (!aliasText.isNull()) aliases.write(aliasText);
        form = std::make_unique<TForm1>(quelvar::engine::EngineSettings{aliases.aliasFile()});
        form->show();
        QApplication::setActiveWindow(form.get());
        form->activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(form.get());
    }

    void connectTo(const QString& alias) {
        form->AliasCombo->setFocus();
        form->AliasCombo->setEditText(alias);
        QTest::mouseClick(form->Button1, Qt::LeftButton);
    }

    // Types the statement into the editor and presses the key there, as a user would: in this window, brought
    // to the front first when another one has been opened since.
    void run(const QString& sql, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        if (!form->isActiveWindow()) {
            QApplication::setActiveWindow(form.get());
            form->activateWindow();
            [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(form.get());
        }
        form->Memo1->setPlainText(sql);
        form->Memo1->setFocus();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form->Memo1, key,
                        modifiers);
    }

    QAbstractItemModel* grid() const { return form->DBGrid1->model(); }
    int gridRows() const { return grid() ? grid()->rowCount() : 0; }
    int gridColumns() const { return grid() ? grid()->columnCount() : 0; }
    QString title(int column) const { return grid()->headerData(column, Qt::Horizontal).toString(); }
    QString cell(int row, int column) const { return grid()->index(row, column).data().toString(); }
};
