#pragma once

#include <QDialog>
#include <functional>

namespace quelvar::forms {

// Every modal box of the program runs through execModal, so a test can read a box and answer it
// instead of the user. The hook gets the dialog, fully built, and returns its result code.
using ModalHook = std::function<int(QDialog&)>;

// Installs a hook (an empty one restores the real modal loop); returns the previous hook.
ModalHook setModalHook(ModalHook hook);

// Runs the dialog modally, or hands it to the hook when one is installed.
int execModal(QDialog& dialog);

} // namespace quelvar::forms
