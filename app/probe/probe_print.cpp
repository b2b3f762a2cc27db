// vistarel-probe print: the marked photos' printing (the same filter, layout and painting as
// the main window's), onto a PDF printer instead of the print dialog's choice.
#include "app/probe/probe_commands.h"
#include "app/probe/probe_outils.h"

#include "app/fichiers.h"
#include "browser/commands/impression_photos.h"
#include "platform/photo_printing.h"

#include <QApplication>
#include <QPrinter>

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

std::string ListeJson(const QStringList &liste) {
    std::string s = "[";
    for (qsizetype i = 0; i < liste.size(); ++i)
        s += (i ? "," : "") + JsonChemin(liste.at(i));
    return s + "]";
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
    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setOutputFormat(QPrinter::PdfFormat);
    imprimante.setOutputFileName(pdf);
    imprimante.setPageSize(QPageSize(QPageSize::A4));
    imprimante.setPageOrientation(paysage ? QPageLayout::Landscape : QPageLayout::Portrait);
    imprimante.setResolution(resolution);
    const vistarel::platform::PrintReport r = vistarel::platform::PrintPhotos(
        imprimante, imprimables, mise, vistarel::browser::ChargerPhotoImpression);
    // A file the printer could not read is a failure, with its reason, as in every job.
    for (const QString &f : std::as_const(r.skipped))
        rapport.Echec(f, RaisonPhotoIllisible(f));
    if (!r.error.isEmpty())
        rapport.Echec(pdf, r.error);
    else if (r.pages > 0)
        rapport.Ecrit(pdf, pdf, ",\"pages\":" + std::to_string(r.pages));
    else if (!imprimables.isEmpty())
        rapport.Echec(pdf, QStringLiteral("Aucune photo n'a pu être lue : rien n'a été imprimé."));
    return rapport.Imprimer(",\"pages\":" + std::to_string(r.pages) +
                            ",\"printed\":" + ListeJson(r.printed) +
                            ",\"error\":" + JsonString(r.error.toStdString()));
}
