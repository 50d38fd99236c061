#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace tarvelo::app {

void loadSystemTranslations(QCoreApplication &app)
{
    // The translator lives as long as the application. QTranslator::load tries the locale's
    // UI languages in turn (zh_Hans_CN, zh_CN, zh …) and takes the first file found.
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace tarvelo::app
