#pragma once

#include <QString>

class QWidget;

namespace quelvar::forms {

// The warning box "Aviso" and the error box "Erro", each with one OK button.
void showWarning(QWidget* parent, const QString& text);
void showError(QWidget* parent, const QString& text);

} // namespace quelvar::forms
