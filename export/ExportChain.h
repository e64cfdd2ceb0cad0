#pragma once

#include "platform/engine/EngineSettings.h"

#include <QString>

class QObject;

namespace quelvar::data {
class TDataSource;
class TDatabase;
class TDBGridColumns;
class TQuery;
class TSession;
} // namespace quelvar::data

namespace quelvar::exporter {

class TDBGridExcelExport;

// The components behind a "Salvar Resultados", linked as the window declares them: session, database,
// query, data source, the grid's columns and the spreadsheet exporter. The window, the command line, the
// benches and the tests all build this one chain, so they all save the same file.
struct ExportChain {
    // Every component a child of owner (nullptr: the chain's to delete). columns are those of a grid on
    // screen; with none the chain makes columns of its own, which need no widget.
    ExportChain(QObject* owner, engine::EngineSettings settings, data::TDBGridColumns* columns = nullptr);
    ~ExportChain();
    ExportChain(const ExportChain&) = delete;
    ExportChain& operator=(const ExportChain&) = delete;

    data::TSession* session;
    data::TDatabase* database;
    data::TQuery* query;
    data::TDataSource* source;
    data::TDBGridColumns* columns;
    TDBGridExcelExport* excel;

private:
    bool owned_;
};

} // namespace quelvar::exporter
