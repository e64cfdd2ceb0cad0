#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quelvar::cli {

bool standardInputIsTerminal();

// One line of standard input, read byte by byte so that whatever follows stays there for the statement.
QByteArray readStandardInputLine();

// Everything left on standard input.
QByteArray readStandardInput();

// Asks on the controlling terminal with echo off; nullopt when there is no terminal to ask on.
std::optional<QByteArray> promptPassword(const QString& prompt);

// Overwrites a secret before its memory is given back.
void wipe(QByteArray& secret);
void wipe(QString& secret);

} // namespace quelvar::cli
