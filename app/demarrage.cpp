/*
 * Readies the process for its windows: it brings an old settings file over, makes dates and texts
 * French, and supplies the version text and the splash's remaining time. The French set-up has
 * three separate parts: an environment variable for the system's locale, Qt's default QLocale, and
 * two translators owned by the application object. PreparerDatesSysteme runs before that object
 * exists, whereas ChargerTraductionsQt needs it.
 */
#include "app/demarrage.h"

#include "app/utilitaires.h"
#include "platform/base/safe_copy.h"
#include "platform/file_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The folder must end with a slash, because the file names are appended directly: "/opt/v/" gives
// "/opt/v/VistarelV6.ini".
bool MigrerFichierIni(const QString &repertoireAppli) {
    const QString actuel = repertoireAppli + QStringLiteral("VistarelV6.ini");
    if (QFileInfo::exists(actuel))
        return false;
    const QString ancien = repertoireAppli + QStringLiteral("Vistarel.ini");
    if (QFileInfo::exists(ancien)) {
        // A failed copy only means that no settings are migrated.
        vistarel::files::CopyFileSafely(vistarel::platform::PathBytes(ancien).toStdString(),
                                        vistarel::platform::PathBytes(actuel).toStdString());
    }
    return true;
}

// Affects QLocale objects default-constructed afterwards, such as the one in LireInfosFichier, so
// it must run before any text is formatted.
void AppliquerLocaleFrancaise() {
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

namespace {

// The words Qt's French translation lacks: the file dialogs' types, the print dialog's
// two-sided printing and its printer properties.
class TraductionsComplementaires final : public QTranslator {
public:
    using QTranslator::QTranslator;
    // With no file loaded, the base class would report itself empty and installTranslator would
    // return false.
    bool isEmpty() const override { return false; }
    QString translate(const char *contexte, const char *source, const char *, int) const override {
        struct Mot {
            const char *contexte;
            const char *anglais;
            const char *francais;
        };
        static const Mot mots[] = {
            {"QAbstractFileIconProvider", "Drive", "Lecteur"},
            {"QAbstractFileIconProvider", "Folder", "Dossier"},
            {"QAbstractFileIconProvider", "Shortcut", "Raccourci"},
            {"QAbstractFileIconProvider", "Unknown", "Inconnu"},
            {"QPrintSettingsOutput", "Double Sided Printing", "Impression recto verso"},
            {"QPrintSettingsOutput", "Off", "Recto seul"},
            {"QPrintSettingsOutput", "Long side binding", "Reliure sur le bord long"},
            {"QPrintSettingsOutput", "Short side binding", "Reliure sur le bord court"},
            {"QPrintSettingsOutput", "Pages", "Pages"},
            {"QPrintSettingsOutput",
             "Specify pages or ranges separated by commas. Ranges are specified by two numbers "
             "separated by a hyphen. E.g: 3,5-7,9 prints pages 3, 5, 6, 7 and 9.",
             "Indiquez des pages ou des groupes de pages séparés par des virgules ; un groupe "
             "s'écrit avec deux numéros séparés par un tiret. Par exemple, 3,5-7,9 imprime les "
             "pages 3, 5, 6, 7 et 9."},
            {"QPrintPropertiesDialog", "Printer Properties", "Propriétés de l'imprimante"},
            {"QPrintPropertiesWidget", "Advanced", "Avancé"},
            {"QPrintPropertiesWidget", "There are conflicts in some options. Please fix them.",
             "Certaines options sont incompatibles entre elles : veuillez les corriger."},
        };
        // The context must match too, so that a word as common as "Off" is changed in the print
        // dialog only.
        for (const Mot &m : mots)
            if (qstrcmp(contexte, m.contexte) == 0 && qstrcmp(source, m.anglais) == 0)
                return QString::fromUtf8(m.francais);
        // A null string makes Qt ask the next translator, here the qtbase one.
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
    // A call made too early returns false without setting the flag, so a later call can still load
    // the texts.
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
    // Qt asks the last installed translator first, so these words take precedence over qtbase's.
    QCoreApplication::installTranslator(new TraductionsComplementaires(application));
    chargees = true;
    return true;
}

QString VersionExecutable() {
    return QStringLiteral(VISTAREL_VERSION);
}

std::uint32_t DelaiRestantSplash(std::uint32_t tickDemarrage, std::uint32_t maintenant) {
    const std::uint32_t ecoule = TempsEcoule(tickDemarrage, maintenant);
    // Comparing first keeps the unsigned subtraction from wrapping: 1200 ms elapsed leaves 3800,
    // and 6000 gives 0 rather than a huge delay.
    return ecoule >= kDureeSplashMs ? 0 : kDureeSplashMs - ecoule;
}
