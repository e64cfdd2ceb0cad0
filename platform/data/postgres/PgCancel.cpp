#include "platform/data/StatementCancel.h"

#include <libpq-fe.h>

namespace quelvar::data {

namespace {
// libpq's cancel request goes to the server over a connection of its own: the backend ends the statement,
// and our connection then gets the statement's error and stays usable.
class PgCancel : public EngineCancel {
public:
    explicit PgCancel(PGconn* conn) : cancel_(PQgetCancel(conn)) {}
    ~PgCancel() override {
        if (cancel_) PQfreeCancel(cancel_);
    }
    void cancel() override {
        char error[256];
        if (cancel_) PQcancel(cancel_, error, int(sizeof error));
    }

private:
    PGcancel* cancel_;
};
} // namespace

std::unique_ptr<EngineCancel> postgresCancel(pg_conn* conn) {
    return std::make_unique<PgCancel>(conn);
}

} // namespace quelvar::data
