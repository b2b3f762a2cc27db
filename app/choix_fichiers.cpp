#include "app/choix_fichiers.h"

#include <QApplication>
#include <QEvent>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace {

// "*.jpg" as "*.[jJ][pP][gG]": the chooser's patterns are wildcards, where a set of letters
// matches either case.
QString MotifSansCasse(const QString &motif) {
    QString resultat;
    for (const QChar c : motif) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            resultat += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            resultat += c;
    }
    return resultat;
}

const char *const kColonnesPreparees = "vistarel_colonnes_preparees";

// The most extensions a filter shows after its name.
constexpr qsizetype kMotifsMontres = 6;

// The detailed view's columns: size, type and date of last change whole, the name as long as
// the longest name, up to half the screen.
void AjusterColonnes(QTreeView *vue) {
    const int colonnes = vue->model() ? vue->model()->columnCount(vue->rootIndex()) : 0;
    for (int c = 1; c < colonnes; ++c)
        vue->resizeColumnToContents(c);
    const QScreen *ecran = vue->screen();
    const int nom = std::min(static_cast<QAbstractItemView *>(vue)->sizeHintForColumn(0),
                             ecran ? ecran->availableGeometry().width() / 2 : 600);
    if (colonnes > 0 && nom > vue->header()->sectionSize(0))
        vue->header()->resizeSection(0, nom);
}

// The side bar's places whole ("Ordinateur", a user's name).
void ElargirBarreLaterale(QFileDialog *dialogue) {
    auto *barre = dialogue->findChild<QListView *>(QStringLiteral("sidebar"));
    auto *separateur = dialogue->findChild<QSplitter *>(QStringLiteral("splitter"));
    if (!barre || !separateur || separateur->count() < 2)
        return;
    const int voulue = static_cast<QAbstractItemView *>(barre)->sizeHintForColumn(0) +
                       2 * barre->frameWidth() + barre->verticalScrollBar()->sizeHint().width();
    QList<int> tailles = separateur->sizes();
    if (tailles.size() < 2 || tailles[0] >= voulue)
        return;
    tailles[1] = std::max(0, tailles[1] - (voulue - tailles[0]));
    tailles[0] = voulue;
    separateur->setSizes(tailles);
}

// Room for the side bar, a name and the other columns whole, within the screen.
void DonnerPlace(QFileDialog *dialogue, QTreeView *vue) {
    const QScreen *ecran = dialogue->screen();
    if (!ecran)
        return;
    int colonnes = 0;
    for (int c = 0; c < vue->header()->count(); ++c)
        if (!vue->header()->isSectionHidden(c))
            colonnes += vue->header()->sectionSize(c);
    const int autour = dialogue->width() - vue->viewport()->width();
    const int voulue = std::min(colonnes + autour + vue->verticalScrollBar()->sizeHint().width(),
                                ecran->availableGeometry().width() * 9 / 10);
    if (dialogue->width() < voulue)
        dialogue->resize(voulue, dialogue->height());
}

class GardienChoixFichiers final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override {
        if (evenement->type() != QEvent::Show)
            return false;
        auto *dialogue = qobject_cast<QFileDialog *>(objet);
        if (!dialogue || dialogue->property(kColonnesPreparees).toBool())
            return false;
        auto *vue = dialogue->findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!vue)
            return false; // the desktop's own chooser
        dialogue->setProperty(kColonnesPreparees, true);
        // Qt sizes these columns for English headers and sizes; ours are longer. Once laid
        // out, and again as each folder is read.
        vue->header()->setStretchLastSection(false);
        const auto ajuster = [dialogue, vue] {
            AjusterColonnes(vue);
            ElargirBarreLaterale(dialogue);
            DonnerPlace(dialogue, vue);
        };
        QTimer::singleShot(0, vue, ajuster);
        if (auto *modele = dialogue->findChild<QFileSystemModel *>())
            connect(modele, &QFileSystemModel::directoryLoaded, vue, ajuster, Qt::QueuedConnection);
        return false;
    }
};

} // namespace

QStringList FiltresSansCasse(const QString &filtres) {
    static const QRegularExpression forme(QStringLiteral("^(.*)\\(([^()]*)\\)\\s*$"));
    QStringList resultat;
    for (const QString &filtre : filtres.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = forme.match(filtre);
        if (!m.hasMatch()) {
            resultat << filtre;
            continue;
        }
        const QString libelle = m.captured(1).trimmed();
        QStringList montres, motifs;
        for (QString motif :
             m.captured(2).split(QRegularExpression(QStringLiteral("[ ;]+")), Qt::SkipEmptyParts)) {
            // Every file, with an extension or not.
            if (motif == QStringLiteral("*.*"))
                motif = QStringLiteral("*");
            montres << motif;
            // The pattern as written first: a save chooser takes its extension from it.
            motifs << motif;
            if (const QString libre = MotifSansCasse(motif); libre != motif)
                motifs << libre;
        }
        montres.removeDuplicates();
        motifs.removeDuplicates();
        // A long list of extensions would be cut in the chooser: its name says enough.
        const QString montre =
            montres.size() <= kMotifsMontres
                ? QStringLiteral("%1 (%2)").arg(libelle, montres.join(QLatin1Char(' ')))
                : libelle;
        resultat << QStringLiteral("%1 (%2)").arg(montre, motifs.join(QLatin1Char(' ')));
    }
    return resultat;
}

void DefinirFiltres(QFileDialog &dialogue, const QString &filtres) {
    dialogue.setOption(kOptionFiltresSansCasse);
    dialogue.setNameFilters(FiltresSansCasse(filtres));
}

QStringList ChoisirFichiers(QWidget *parent, const QString &titre, const QString &dossier,
                            const QString &filtres) {
    return QFileDialog::getOpenFileNames(parent, titre, dossier,
                                         FiltresSansCasse(filtres).join(QStringLiteral(";;")),
                                         nullptr, kOptionFiltresSansCasse);
}

QString ChoisirFichier(QWidget *parent, const QString &titre, const QString &dossier,
                       const QString &filtres) {
    return QFileDialog::getOpenFileName(parent, titre, dossier,
                                        FiltresSansCasse(filtres).join(QStringLiteral(";;")),
                                        nullptr, kOptionFiltresSansCasse);
}

QString ChoisirNomEnregistrement(QWidget *parent, const QString &titre, const QString &nom,
                                 const QString &filtres) {
    return QFileDialog::getSaveFileName(parent, titre, nom,
                                        FiltresSansCasse(filtres).join(QStringLiteral(";;")),
                                        nullptr, kOptionFiltresSansCasse);
}

void ColonnesEntieresDansChoixFichiers(QApplication *application) {
    static GardienChoixFichiers *gardien = nullptr;
    if (!application || gardien)
        return;
    gardien = new GardienChoixFichiers(application);
    application->installEventFilter(gardien);
}
