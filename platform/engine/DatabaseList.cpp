/*
 * Serves the alias file as a forward-only list of fixed-size records. open() loads the whole file
 * at once, so fetch() only walks a list in memory, and the entries that could not be used are
 * reported by close().
 */
#include "platform/engine/DatabaseList.h"

#include "platform/core/Exception.h"
#include "platform/engine/AliasFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quelvar::engine {

using namespace quelvar::core;

namespace {

// Copies as much of text as fits, NUL-ended when shorter than the field.
template <size_t N> void fill(char16_t (&field)[N], const QString& text) {
    std::memset(field, 0, sizeof field);
    // A text of 40 characters put in a field of 32 keeps its first 32 and gets no NUL, which
    // fieldText() allows for.
    const size_t n = std::min<size_t>(N, size_t(text.size()));
    std::memcpy(field, text.utf16(), n * sizeof(char16_t));
}

} // namespace

DatabaseListCursor DatabaseListCursor::open(const QString& aliasFile) {
    const AliasFile file = AliasFile::load(aliasFile);
    return DatabaseListCursor(file.aliases(), file.problemText());
}

void DatabaseListCursor::close() {
    aliases_.clear();
    next_ = 0;
    // The text is moved out before the throw, so a second close() is silent.
    if (!problems_.isEmpty()) throw EDatabaseError(std::exchange(problems_, QString()));
}

int DatabaseListCursor::fetch(DBDesc& desc) {
    if (next_ >= aliases_.size()) return StatusEndOfTable;
    const AliasDefinition& a = aliases_[next_++];
    fill(desc.szName, a.name);
    fill(desc.szText, a.description);
    fill(desc.szPhyName, a.physicalPath);
    fill(desc.szDbType, a.driverType);
    return StatusOk;
}

} // namespace quelvar::engine
