/*
 * Builds the components of an export and links each to the one it depends on, so the order of
 * construction matters. Rows pass from the database through the query and data source to the
 * columns, which the exporter reads. Without an owner the destructor deletes the chain, users
 * before what they use.
 */
#include "export/ExportChain.h"

#include "export/DBGridExcelExport.h"
#include "platform/data/TDBGridColumns.h"
#include "platform/data/TDataSource.h"
#include "platform/data/TDatabase.h"
#include "platform/data/TQuery.h"
#include "platform/data/TSession.h"

using namespace quelvar::engine;

namespace quelvar::exporter {

using namespace quelvar::data;

ExportChain::ExportChain(QObject* owner, EngineSettings settings, TDBGridColumns* gridColumns)
    : owned_(owner == nullptr) {
    session = new TSession(owner, QStringLiteral("Session1"), std::move(settings));
    database = new TDatabase(owner, session);
    database->setObjectName(QStringLiteral("Database1"));
    database->SetDatabaseName(QStringLiteral("@Conecta"));

    query = new TQuery(owner);
    query->setObjectName(QStringLiteral("qryExecuta"));
    // Both names repeat those given to the session and database above; change them together.
    query->SetSessionName(QStringLiteral("Session1"));
    query->SetDatabaseName(QStringLiteral("@Conecta"));
    // Linked directly too, so a chain without an owner finds its database all the same.
    query->SetDatabase(database);

    source = new TDataSource(owner);
    source->setObjectName(QStringLiteral("DataSource1"));
    source->SetDataSet(query);

    columns = gridColumns ? gridColumns : new TDBGridColumns(owner);
    columns->SetDataSource(source);

    excel = new TDBGridExcelExport(owner);
    excel->setObjectName(QStringLiteral("Excel"));
    excel->SetGrid(columns);
    excel->SetCaption(QStringLiteral("Exporting to MS Excel..."));
    excel->SetAutoFit(false);
}

ExportChain::~ExportChain() {
    // With an owner the components may already have gone with it, so none is touched.
    if (!owned_) return;
    // The exporter lets go of the spreadsheet first, then the query and the connection close.
    delete excel;
    // Columns with a parent are left to it; parentless ones are deleted even when the caller
    // passed them in.
    if (columns->parent() == nullptr) delete columns;
    delete source;
    delete query;
    delete database;
    delete session;
}

} // namespace quelvar::exporter
