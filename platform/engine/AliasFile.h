#pragma once

#include "platform/engine/AliasDefinition.h"

#include <QList>
#include <QString>
#include <optional>

namespace quelvar::engine {

// An alias entry that cannot be used, with the text that names the file and the line.
struct AliasProblem {
    QString name;
    int line = 0;
    QString message;
};

// The engine's alias file: an INI file with one section per alias. A bad entry is set aside with its
// problem, so the good ones stay usable; only a file that cannot be read as INI at all fails as a whole.
class AliasFile {
public:
    static constexpr int MaxAliasNameLength = 31;

    // Reads the file; a missing file holds no aliases. Throws EDatabaseError naming file and line when the
    // file is not INI text.
    static AliasFile load(const QString& path);
    // Parses text as if read from path (relative PATH keys resolve against path's folder).
    static AliasFile parse(const QString& path, const QString& text);

    const QList<AliasDefinition>& aliases() const { return aliases_; }
    std::optional<AliasDefinition> find(const QString& name) const;
    const QString& path() const { return path_; }
    bool missing() const { return missing_; }

    const QList<AliasProblem>& problems() const { return problems_; }
    std::optional<AliasProblem> findProblem(const QString& name) const;
    // Every problem, one a line; empty when there is none.
    QString problemText() const;

private:
    QString path_;
    bool missing_ = false;
    QList<AliasDefinition> aliases_;
    QList<AliasProblem> problems_;
};

} // namespace quelvar::engine
