#pragma once

#include "export/DBGridExport.h"
#include "platform/controls/TDBGrid.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/TSession.h"
#include "platform/spreadsheet/Registration.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A real grid over a real SQLite file, and an exporter attached to it.
struct ExportFixture {
    QTemporaryDir dir;
    std::unique_ptr<TSession> session;
    std::unique_ptr<TDatabase> database;
    std::unique_ptr<TQuery> query;
    std::unique_ptr<TDataSource> source;
    std::unique_ptr<TDBGrid> grid;
    std::unique_ptr<TDBGridExcelExport> exporter;

    ExportFixture() {
        registerSpreadsheetApplication();
        const QString db = path(QStringLiteral("t.db"));
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            c.setDatabaseName(db);
            c.open();
            QSqlQuery q(c);
            q.exec(QStringLiteral("CREATE TABLE t (id INTEGER, nome VARCHAR(30), valor NUMERIC(10,2), dia DATE, "
                                  "foto BLOB, nota TEXT)"));
            q.exec(QStringLiteral("INSERT INTO t VALUES (1, 'Ação', 10.5, '2024-03-15', x'00ff', NULL), "
                                  "(2, 'Pão', -3, '1999-12-31', NULL, 'nota'), "
                                  "(3, 'Maçã', 0.25, NULL, x'01', 'última')"));
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        QFile aliases(path(QStringLiteral("aliases.ini")));
        aliases.open(QIODevice::WriteOnly);
        aliases.write("[T]\nTYPE=STANDARD\nPATH=t.db\n");
        aliases.close();
        qputenv("QUELVAR_ALIASES", path(QStringLiteral("aliases.ini")).toUtf8());

        session = std::make_unique<TSession>(nullptr, QStringLiteral("ExportSession"));
        database = std::make_unique<TDatabase>(nullptr, session.get());
        database->SetDatabaseName(QStringLiteral("@Export"));
        database->SetAliasName(QStringLiteral("T"));
        query = std::make_unique<TQuery>();
        query->setObjectName(QStringLiteral("qryExporta"));
        query->SetSessionName(QStringLiteral("ExportSession"));
        query->SetDatabaseName(QStringLiteral("@Export"));
        source = std::make_unique<TDataSource>();
        source->SetDataSet(query.get());
        grid = std::make_unique<TDBGrid>();
        grid->SetDataSource(source.get());
        exporter = std::make_unique<TDBGridExcelExport>();
        exporter->SetGrid(grid.get());
    }

    ~ExportFixture() {
        exporter.reset();
        grid.reset();
        source.reset();
        query.reset();
        database.reset();
        qunsetenv("QUELVAR_ALIASES");
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    void open(const QString& sql) {
        query->Close();
        query->SQL().clear();
        query->SQL().append(sql);
        query->Open();
    }

    bool exportTo(const QString& name) {
        exporter->SetFileName(path(name));
        return exporter->RunExport();
    }
};
