#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quelvar::cli {

bool standardInputIsTerminal();

// The longest statement read from standard input or a file, and the longest password line.
inline constexpr qsizetype MaxStatementBytes = 64 * 1024 * 1024;
inline constexpr qsizetype MaxPasswordBytes = 4096;

// What a capped read gives: the bytes, or why there are none.
struct InputRead {
    QByteArray bytes;
    QString error; // set when the input could not be read or passed its cap
};

// One line of standard input, read byte by byte so that whatever follows stays there for the statement. A
// line past MaxPasswordBytes is an error; nothing read is left unwiped.
InputRead readPasswordLine();

// Everything left on a descriptor, up to MaxStatementBytes.
InputRead readStatement(int fd);

// Asks on the controlling terminal with echo off; nullopt when there is no terminal to ask on.
std::optional<QByteArray> promptPassword(const QString& prompt);

// From now on the process keeps a secret: no core dump or debugger may read its memory. Libraries keep copies
// we cannot wipe, so this lasts until the process ends.
void keepSecretsOutOfDumps();

// Overwrites a secret before its memory is given back.
void wipe(QByteArray& secret);
void wipe(QString& secret);

} // namespace quelvar::cli
