#include "platform/data/StatementCancel.h"

#include <atomic>
#include <sql.h>

namespace quelvar::data {

namespace {
// ODBC cancels a statement, not a connection: the running thread hands the statement's handle over before
// it executes it.
class OdbcCancel : public EngineCancel {
public:
    void cancel() override {
        if (SQLHSTMT statement = statement_.load()) SQLCancel(statement);
    }
    void setStatement(void* handle) override { statement_.store(handle); }

private:
    std::atomic<SQLHSTMT> statement_{nullptr};
};
} // namespace

std::unique_ptr<EngineCancel> odbcCancel() {
    return std::make_unique<OdbcCancel>();
}

} // namespace quelvar::data
