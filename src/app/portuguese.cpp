/*
 * Sets pt_BR as the default QLocale on every call. It then loads Qt's own qtbase translation for
 * that locale from Qt's translations folder and installs it, tagging it by object name so that a
 * repeated call finds it and stops.
 */
#include "app/portuguese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qln {

bool usePortuguese(QCoreApplication& app, QString* why)
{
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brazil);
    // Installed once per application, even when called again.
    if (app.findChild<QTranslator*>(QStringLiteral("qlnQtTranslator")))
        return true;
    auto* qt = new QTranslator(&app);
    qt->setObjectName(QStringLiteral("qlnQtTranslator"));
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qt->load(brazil, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        // A translator that failed to load is deleted rather than kept, so a later call tries the
        // load again.
        delete qt;
        if (why)
            *why = QStringLiteral("as traduções do Qt (qtbase_pt_BR.qm) não foram encontradas em ") + folder
                   + QStringLiteral("; instale o pacote qt6-translations-l10n");
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

} // namespace qln
