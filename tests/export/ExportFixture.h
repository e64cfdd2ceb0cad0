/*
 * Builds a temporary folder with a three-row SQLite table and an alias file naming it, then keeps
 * pointers to the query, data source, grid columns and exporter that an ExportChain sets up over
 * them. A test calls open() with a statement to give the grid its columns, adjusts the exporter,
 * and calls exportTo() to write into the same folder. Until open() is called the data set is
 * closed and the grid has no columns.
 */
#pragma once

#include "export/DBGridExport.h"
#include "export/ExportChain.h"
#include "platform/data/TDBGridColumns.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/spreadsheet/objects/Registration.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace quelvar::automation;
using namespace quelvar::core;
using namespace quelvar::data;
using namespace quelvar::exporter;
using namespace quelvar::spreadsheet;

// The program's export chain over a real SQLite file, with a grid's columns and no grid on screen.
struct ExportFixture {
    // Declared first so that it is destroyed last: the folder is removed only after the destructor
    // body has closed the database inside it.
    QTemporaryDir dir;
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    TQuery* query = nullptr;
    TDataSource* source = nullptr;
    TDBGridColumns* columns = nullptr;
    TDBGridExcelExport* exporter = nullptr;

    ExportFixture() {
        registerSpreadsheetApplication();
        const QString db = path(QStringLiteral("t.db"));
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            c.setDatabaseName(db);
            c.open();
            QSqlQuery q(c);
            q.exec(
                QStringLiteral("CREATE TABLE t (id INTEGER, nome VARCHAR(30), valor NUMERIC(10,2), dia DATE, "
                               "foto BLOB, nota TEXT)"));
            q.exec(QStringLiteral("INSERT INTO t VALUES (1, 'Ação', 10.5, '2024-03-15', x'00ff', NULL), "
                                  "(2, 'Pão', -3, '1999-12-31', NULL, 'nota'), "
                                  "(3, 'Maçã', 0.25, NULL, x'01', 'última')"));
            c.close();
        }
        // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
        // inner block that ends both first.
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        QFile aliases(path(QStringLiteral("aliases.ini")));
        aliases.open(QIODevice::WriteOnly);
        aliases.write("[T]\nTYPE=STANDARD\nPATH=t.db\n");
        aliases.close();
        const ExportChain chain(owner.get(),
                                quelvar::engine::EngineSettings{path(QStringLiteral("aliases.ini"))});
        chain.database->SetAliasName(QStringLiteral("T"));
        query = chain.query;
        source = chain.source;
        columns = chain.columns;
        exporter = chain.excel;
    }

    ~ExportFixture() {
        // The exporter lets go of the spreadsheet before the query and the connection close.
        delete exporter;
        owner.reset();
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void open(const QString& sql) {
        query->Close();
        query->SQL().clear();
        query->SQL().append(sql);
        query->Open();
    }

    // Passes on RunExport's result, which in silent mode is true even when saving failed; check
    // the file or LastExceptionMessage() as well.
    bool exportTo(const QString& name) {
        exporter->SetFileName(path(name));
        return exporter->RunExport();
    }
};
