#pragma once

#include "platform/automation/OleVariant.h"

#include <functional>

namespace quelvar::automation {

// Makes a new instance of a registered class.
using OleFactory = std::function<DispatchPtr()>;

// Registers a class under a programmatic identifier (matched case-insensitively) and returns the factory it
// replaces, empty if none, so that a test can put the previous one back.
OleFactory registerOleClass(const QString& progId, OleFactory factory);
void unregisterOleClass(const QString& progId);
bool isOleClassRegistered(const QString& progId);

// The table of active objects: at most one running instance per identifier.
void registerActiveObject(const QString& progId, DispatchPtr object);
// Removes the entry only while it still names this object, so a stale revoke cannot evict a newer instance.
void revokeActiveObject(const QString& progId, const IDispatchObject* object);
DispatchPtr activeObject(const QString& progId);

// Creates an instance of the class; throws EOleError when the class is not registered or fails to start.
OleVariant CreateOleObject(const QString& progId);
// Attaches to the running instance; throws EOleError when none runs.
OleVariant GetActiveOleObject(const QString& progId);

} // namespace quelvar::automation
