#pragma once

#include "platform/core/Exception.h"

namespace quelvar::automation {

// Failures of late-bound automation: unknown members, bad arguments, servers that cannot be reached.
class EOleError : public core::Exception {
public:
    using core::Exception::Exception;
};

} // namespace quelvar::automation
