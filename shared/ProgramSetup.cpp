/*
 * Names the program, makes Chinese (China) the default QLocale and installs Qt's own zh_CN
 * translations from Qt's translations folder; the translator belongs to the application object and
 * is deleted when it fails to load.
 */
#include "shared/ProgramSetup.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace velmo
{

bool setUpProgram(const QString &name)
{
    QCoreApplication::setApplicationName(name);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto *qtTexts = new QTranslator(QCoreApplication::instance());
    if (!qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtTexts;
        return false;
    }
    QCoreApplication::installTranslator(qtTexts);
    return true;
}

} // namespace velmo
