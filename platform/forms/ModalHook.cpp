#include "platform/forms/ModalHook.h"

namespace quelvar::forms {

namespace {
ModalHook& currentHook() {
    static ModalHook hook;
    return hook;
}
} // namespace

ModalHook setModalHook(ModalHook hook) {
    ModalHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

int execModal(QDialog& dialog) {
    if (currentHook()) {
        // A copy, so a hook may replace itself while answering.
        ModalHook hook = currentHook();
        return hook(dialog);
    }
    return dialog.exec();
}

} // namespace quelvar::forms
