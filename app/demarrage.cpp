#include "app/demarrage.h"

#include "app/utilitaires.h"
#include "platform/base/safe_copy.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

bool MigrerFichierIni(const QString &repertoireAppli) {
    const QString actuel = repertoireAppli + QStringLiteral("VistarelV6.ini");
    if (QFileInfo::exists(actuel))
        return false;
    const QString ancien = repertoireAppli + QStringLiteral("Vistarel.ini");
    if (QFileInfo::exists(ancien)) {
        // A failed copy only means that no settings are migrated.
        vistarel::files::CopyFileSafely(QFile::encodeName(ancien).toStdString(),
                                        QFile::encodeName(actuel).toStdString());
    }
    return true;
}

void AppliquerLocaleFrancaise() {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

QString VersionExecutable() {
    return QStringLiteral(VISTAREL_VERSION);
}

std::uint32_t DelaiRestantSplash(std::uint32_t tickDemarrage, std::uint32_t maintenant) {
    const std::uint32_t ecoule = TempsEcoule(tickDemarrage, maintenant);
    return ecoule >= kDureeSplashMs ? 0 : kDureeSplashMs - ecoule;
}
