/*
 * Holds two process-wide tables under one mutex: factories by class identifier, and the running
 * object of each identifier. CreateOleObject runs a factory on each call and does not enter the
 * result in the active table; GetActiveOleObject only looks there. Both throw EOleError when they
 * have no object to return, whereas activeObject returns a null reference.
 */
#include "platform/automation/OleRegistry.h"

#include "platform/automation/OleError.h"

#include <QHash>
#include <QMutex>

namespace quelvar::automation {

namespace {

struct Registry {
    QMutex mutex;
    QHash<QString, OleFactory> classes;
    QHash<QString, DispatchPtr> active;
};

// Being a function-local static, the registry is built on first use, so code that registers a
// class during static initialisation finds it ready.
Registry& registry() {
    static Registry r;
    return r;
}

// Every lookup and change goes through this key, so " Demo.App " and "demo.app" name the same
// entry.
QString key(const QString& progId) {
    return progId.trimmed().toCaseFolded();
}

} // namespace

OleFactory registerOleClass(const QString& progId, OleFactory factory) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // Taking the old entry first yields an empty factory when there was none, and makes an empty
    // new factory a plain removal, which unregisterOleClass relies on.
    OleFactory previous = r.classes.take(key(progId));
    if (factory) r.classes.insert(key(progId), std::move(factory));
    return previous;
}

void unregisterOleClass(const QString& progId) {
    registerOleClass(progId, {});
}

bool isOleClassRegistered(const QString& progId) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.classes.contains(key(progId));
}

void registerActiveObject(const QString& progId, DispatchPtr object) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    // A null object clears the entry, so the table never stores a null reference.
    if (object)
        r.active.insert(key(progId), std::move(object));
    else
        r.active.remove(key(progId));
}

void revokeActiveObject(const QString& progId, const IDispatchObject* object) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    auto it = r.active.find(key(progId));
    if (it != r.active.end() && it.value().get() == object) r.active.erase(it);
}

DispatchPtr activeObject(const QString& progId) {
    Registry& r = registry();
    QMutexLocker lock(&r.mutex);
    return r.active.value(key(progId));
}

OleVariant CreateOleObject(const QString& progId) {
    OleFactory factory;
    {
        Registry& r = registry();
        QMutexLocker lock(&r.mutex);
        // The factory is copied out because the mutex is not recursive: one that registers an
        // object while the lock was held would deadlock.
        factory = r.classes.value(key(progId));
    }
    if (!factory)
        throw EOleError(QStringLiteral("Invalid class string: \"%1\" is not registered").arg(progId));
    // The factory runs unlocked: a server may register itself as it starts.
    DispatchPtr object = factory();
    if (!object) throw EOleError(QStringLiteral("Server \"%1\" failed to start").arg(progId));
    return OleVariant(std::move(object));
}

OleVariant GetActiveOleObject(const QString& progId) {
    DispatchPtr object = activeObject(progId);
    if (!object)
        throw EOleError(QStringLiteral("Operation unavailable: no running instance of \"%1\"").arg(progId));
    return OleVariant(std::move(object));
}

} // namespace quelvar::automation
