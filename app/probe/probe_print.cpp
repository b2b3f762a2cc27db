// vistarel-probe print: the marked photos' printing (the same filter, layout and painting as
// the main window's), onto a PDF printer instead of the print dialog's choice.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "app/fichiers.h"
#include "app/noms_sortie.h"
#include "browser/commands/impression_photos.h"
#include "platform/base/atomic_file.h"
#include "platform/base/file_identity.h"
#include "platform/base/work_files.h"
#include "platform/file_names.h"
#include "platform/photo_printing.h"

#include <QApplication>
#include <QDir>
#include <QPrinter>
#include <QTemporaryDir>

#include <exception>
#include <filesystem>

namespace {

QApplication &ApplicationImpression() {
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

// The printed PDF from its private folder to the name asked for, as a new file: a file or a
// link under that name keeps it and the PDF takes a free one. The name it got, or empty with
// the reason.
QString PlacerPdf(const QString &imprime, const QString &pdf, QString *erreur) {
    vistarel::platform::PathFile fichier(imprime);
    if (!fichier.open(QIODevice::ReadOnly)) {
        *erreur =
            QStringLiteral("Le PDF imprimé ne peut pas être relu : %1").arg(fichier.errorString());
        return {};
    }
    const QByteArray octets = fichier.readAll();
    try {
        const std::filesystem::path cible = vistarel::platform::NativePath(pdf);
        vistarel::files::RemoveStaleWorkFiles(vistarel::files::FolderOf(cible));
        auto nouveau = vistarel::files::AtomicFileWriter::ForOutput(cible);
        nouveau.write(octets.constData(), size_t(octets.size()));
        const QString nom = vistarel::sorties::NommerSansRemplacer(nouveau, pdf);
        if (nom.isEmpty())
            *erreur = QStringLiteral("Aucun nom libre pour « %1 ».").arg(pdf);
        return nom;
    } catch (const std::exception &e) {
        *erreur = QString::fromUtf8(e.what());
        return {};
    }
}

} // namespace

int ProbePrint(const std::vector<std::string> &args) {
    vistarel::platform::PrintLayout mise;
    bool paysage = false;
    int resolution = 150;
    QString pdf;
    QStringList fichiers;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (FinDesOptions(args, i, [&](const std::string &f) { fichiers << CheminArgument(f); }))
            break;
        if (a == "--per-page") {
            if (!EntierSuivant(args, i, mise.photosPerPage, 1, 35))
                return ErreurUsage("--per-page : 1 à 35.");
        } else if (a == "--dpi") {
            if (!EntierSuivant(args, i, resolution, 36, 1200))
                return ErreurUsage("--dpi : 36 à 1200.");
        } else if (a == "--fill") {
            mise.fill = true;
        } else if (a == "--landscape") {
            paysage = true;
        } else if (a == "--pdf" && i + 1 < args.size()) {
            pdf = CheminArgument(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            return ErreurUsage("Option inconnue.");
        } else {
            fichiers << CheminArgument(a);
        }
    }
    if (pdf.isEmpty() || fichiers.isEmpty())
        return ErreurUsage("print --pdf SORTIE [--per-page N] [--fill] [--landscape] [--dpi N] "
                           "FICHIER...");
    ApplicationImpression();
    const QStringList imprimables = vistarel::browser::FichiersImprimables(fichiers);
    TRapportLot rapport;
    for (const QString &f : std::as_const(fichiers))
        if (!imprimables.contains(f))
            rapport.Ignore(f, QStringLiteral("Seules les photos JPEG, PNG et BMP s'impriment."));
    // Qt's printer writes its file in place under a name it may spell otherwise: it prints
    // into a folder of its own.
    QTemporaryDir travail(QDir::tempPath() + QStringLiteral("/vistarel-print-XXXXXX"));
    if (!travail.isValid()) {
        rapport.Echec(pdf, QStringLiteral("Impossible de créer le dossier temporaire de "
                                          "l'impression."));
        return rapport.Imprimer();
    }
    const QString imprime = travail.filePath(QStringLiteral("impression.pdf"));
    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setOutputFormat(QPrinter::PdfFormat);
    imprimante.setOutputFileName(imprime);
    imprimante.setPageSize(QPageSize(QPageSize::A4));
    imprimante.setPageOrientation(paysage ? QPageLayout::Landscape : QPageLayout::Portrait);
    imprimante.setResolution(resolution);
    const vistarel::platform::PrintReport r = vistarel::platform::PrintPhotos(
        imprimante, imprimables, mise, vistarel::browser::ChargerPhotoImpression);
    // A file the printer could not read is a failure, with its reason, as in every job.
    for (const QString &f : std::as_const(r.skipped))
        rapport.Echec(f, RaisonPhotoIllisible(f));
    QString erreur = r.error;
    if (erreur.isEmpty() && r.pages > 0) {
        if (const QString ecrit = PlacerPdf(imprime, pdf, &erreur); !ecrit.isEmpty()) {
            rapport.Ecrit(pdf, ecrit, ",\"pages\":" + std::to_string(r.pages));
            if (ecrit != pdf)
                rapport.Renomme(pdf, ecrit);
        }
    } else if (erreur.isEmpty() && !imprimables.isEmpty()) {
        rapport.Echec(pdf, QStringLiteral("Aucune photo n'a pu être lue : rien n'a été imprimé."));
    }
    if (!erreur.isEmpty())
        rapport.Echec(pdf, erreur);
    return rapport.Imprimer(",\"pages\":" + std::to_string(r.pages) + ",\"printed\":" +
                            JsonChemins(r.printed) + ",\"error\":" + JsonTexte(erreur));
}
