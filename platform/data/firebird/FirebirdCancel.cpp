#include "platform/data/StatementCancel.h"

#include <ibase.h>

namespace quelvar::data {

namespace {
// The client library takes a cancel of the attachment from any thread; the running call fails with
// "operation was cancelled" and the attachment stays usable.
class FirebirdCancel : public EngineCancel {
public:
    explicit FirebirdCancel(isc_db_handle attachment) : attachment_(attachment) {}
    void cancel() override {
        ISC_STATUS_ARRAY status;
        fb_cancel_operation(status, &attachment_, fb_cancel_raise);
    }

private:
    isc_db_handle attachment_;
};
} // namespace

std::unique_ptr<EngineCancel> firebirdCancel(unsigned int attachment) {
    return std::make_unique<FirebirdCancel>(attachment);
}

} // namespace quelvar::data
