#pragma once

namespace quelvar::forms {

// Loads Qt's own texts (dialog buttons, the file dialog, context menus) in Brazilian Portuguese, whatever the
// system's locale, so they match the program's texts. False when the translation is not installed.
bool loadPortugueseQtTexts();

} // namespace quelvar::forms
