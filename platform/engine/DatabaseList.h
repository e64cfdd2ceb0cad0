#pragma once

#include "platform/engine/AliasDefinition.h"

#include <QList>

namespace quelvar::engine {

// One record of the engine's database list. Name and driver type come in fields of 32 characters,
// NUL-ended when shorter, as the engine has always handed them out.
struct DBDesc {
    char16_t szName[32];
    char16_t szText[128];
    char16_t szPhyName[260];
    char16_t szDbType[32];
};

// A cursor over the aliases of the engine's alias file.
class DatabaseListCursor {
public:
    static constexpr int StatusOk = 0;
    static constexpr int StatusEndOfTable = 0x2202;

    // Reads the alias file; throws EDatabaseError when it is malformed or unreadable.
    static DatabaseListCursor open(const QString& aliasFile);
    explicit DatabaseListCursor(QList<AliasDefinition> aliases, QString problems = QString())
        : aliases_(std::move(aliases)), problems_(std::move(problems)) {}

    // Fills desc with the next alias; a non-zero status ends the list.
    int fetch(DBDesc& desc);
    // Throws EDatabaseError naming the entries that were left out of the list, after the good ones were read.
    void close();

    // The text of a fixed field up to its first NUL.
    template <size_t N> static QString fieldText(const char16_t (&field)[N]) {
        size_t n = 0;
        while (n < N && field[n] != 0)
            ++n;
        return QString::fromUtf16(field, qsizetype(n));
    }

private:
    QList<AliasDefinition> aliases_;
    QString problems_;
    qsizetype next_ = 0;
};

} // namespace quelvar::engine
