#pragma once
// The program runs in Polish whatever the session's locale, as it did on a Polish system: the
// default locale is Polish (dates, numbers and sizes in Qt's controls) and Qt's own texts (file
// dialogs, standard buttons) come from its Polish translations.

class QFileDialog;

namespace pelorin {

// Makes Polish the default locale and installs Qt's Polish translations, when installed (the
// package qt6-translations-l10n). After the application object is made.
void usePolishLocale();

// Makes `dialog` Qt's own file dialog (never the desktop's, which speaks the session's language),
// showing file sizes and dates in the default locale rather than the session's, in columns wide
// enough for them.
void polishFileDialog(QFileDialog& dialog);

}  // namespace pelorin
