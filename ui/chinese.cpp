/*
 * Switches the application's default locale, then loads Qt's base Chinese translation from Qt's
 * installed translations folder, parented to the application object.
 */
#include "ui/chinese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace chinese {

bool install()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Set only after a successful load, so a call whose load failed tries again next time, while
    // the locale is reset on every call.
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *loaded = new QTranslator(qApp);
    if (!loaded->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return false;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
    return true;
}

} // namespace chinese
