#pragma once

#include <QStringList>

namespace quelvar::core {

// What a save that succeeded still has to tell the user (a hard link it had to split, say). Posted by the
// layer that saw it, taken and shown by the program once the save is over.
void postSaveNotice(const QString& text);
QStringList takeSaveNotices();

} // namespace quelvar::core
