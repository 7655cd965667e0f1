#pragma once
// The console speaks Brazilian Portuguese whatever the desktop's language:
// dates, times and numbers in the Brazilian form, and Qt's own texts
// (standard buttons, the command line's help) from Qt's Portuguese
// translations (Debian's qt6-translations-l10n).

#include <QString>

class QCoreApplication;

namespace qln {

// Sets the default locale to pt_BR and installs Qt's Portuguese texts.
// Call it once the application object exists and before any text is made.
// Returns false, with the reason in `why`, when the translations could not
// be loaded (the console then shows Qt's texts in English).
bool usePortuguese(QCoreApplication& app, QString* why = nullptr);

} // namespace qln
