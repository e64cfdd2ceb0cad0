#pragma once

// Late-bound automation: objects reached by member name, a class registry and a table of active objects.
#include "platform/automation/DispatchObject.h"
#include "platform/automation/OleError.h"
#include "platform/automation/OleRegistry.h"
#include "platform/automation/OleVariant.h"
