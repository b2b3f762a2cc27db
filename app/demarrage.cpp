#include "app/demarrage.h"

#include "app/utilitaires.h"
#include "platform/base/safe_copy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <utility>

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

namespace {

// The words of Qt's file dialogs that its French translation does not hold.
class TraductionsComplementaires final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *contexte, const char *source, const char *, int) const override {
        if (qstrcmp(contexte, "QAbstractFileIconProvider") != 0)
            return {};
        static const std::pair<const char *, const char *> mots[] = {
            {"Drive", "Lecteur"},
            {"Folder", "Dossier"},
            {"Shortcut", "Raccourci"},
            {"Unknown", "Inconnu"},
        };
        for (const auto &[anglais, francais] : mots)
            if (qstrcmp(source, anglais) == 0)
                return QString::fromUtf8(francais);
        return {};
    }
};

} // namespace

void PreparerDatesSysteme() {
    if (qEnvironmentVariableIsEmpty("LC_ALL"))
        qputenv("LC_TIME", "fr_FR.UTF-8");
}

bool ChargerTraductionsQt() {
    static bool chargees = false;
    auto *application = QCoreApplication::instance();
    if (chargees || !application)
        return chargees;
    auto *traduction = new QTranslator(application);
    if (!traduction->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(traduction)) {
        delete traduction;
        return false;
    }
    QCoreApplication::installTranslator(new TraductionsComplementaires(application));
    chargees = true;
    return true;
}

QString VersionExecutable() {
    return QStringLiteral(VISTAREL_VERSION);
}

std::uint32_t DelaiRestantSplash(std::uint32_t tickDemarrage, std::uint32_t maintenant) {
    const std::uint32_t ecoule = TempsEcoule(tickDemarrage, maintenant);
    return ecoule >= kDureeSplashMs ? 0 : kDureeSplashMs - ecoule;
}
