/*
 * Keeps one process-wide set of switches, filled from the environment on first access and
 * replaceable afterwards.
 */
#include "platform/core/Machinery.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace core {

namespace {

Machinery fromEnvironment() {
    if (!qEnvironmentVariableIsSet("QUELVAR_MACHINERY")) return {};
    const QList<QByteArray> on = qgetenv("QUELVAR_MACHINERY").split(',');
    Machinery m;
    // Names must match exactly: "warmer, spares" turns on only pageWarmer, because the second
    // piece keeps its leading space.
    m.pageWarmer = on.contains("warmer");
    m.spareBlocks = on.contains("spares");
    m.numberingThread = on.contains("numbering");
    return m;
}

Machinery& current() {
    static Machinery pieces = fromEnvironment();
    return pieces;
}

} // namespace

const Machinery& machinery() {
    return current();
}

void setMachinery(const Machinery& pieces) {
    current() = pieces;
}

} // namespace core
