#pragma once

#include "platform/core/Exception.h"

// Failures of late-bound automation: unknown members, bad arguments, servers that cannot be reached.
class EOleError : public Exception {
public:
    using Exception::Exception;
};
