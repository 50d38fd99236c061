#pragma once

class QCoreApplication;

namespace tarvelo::app {

// Loads Qt's own translations (qtbase) for the user's locale, so that the standard buttons of
// the message boxes and the file dialog speak the desktop's language. The program's own texts
// are not translated. Nothing happens when the locale has no translation installed.
void loadSystemTranslations(QCoreApplication &app);

} // namespace tarvelo::app
