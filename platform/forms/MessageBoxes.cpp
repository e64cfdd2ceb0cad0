/*
 * Shows warnings and errors in modal boxes that differ only in icon and caption.
 */
#include "platform/forms/MessageBoxes.h"

#include "platform/forms/ModalHook.h"

#include <QMessageBox>

namespace quelvar::forms {

namespace {
// Returns once the box is answered; the result code is dropped, since OK is the only button.
void showBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    execModal(box);
}
} // namespace

void showWarning(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Warning, QStringLiteral("Aviso"), text);
}

void showError(QWidget* parent, const QString& text) {
    showBox(parent, QMessageBox::Critical, QStringLiteral("Erro"), text);
}

} // namespace quelvar::forms
