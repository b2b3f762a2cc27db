#include "browser/dialogs/fen_aide.h"

#include "app/messages.h"
#include "app/placement_fenetre.h"
#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "platform/help.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QPointer<TFen_Aide> fenetreAide;

// Whether a window belongs to another one, however far down (isAncestorOf stops at windows).
bool Appartient(const QWidget *fenetre, const QWidget *proprietaire) {
    for (const QWidget *w = fenetre; w; w = w->parentWidget())
        if (w == proprietaire)
            return true;
    return false;
}

} // namespace

TFen_Aide::TFen_Aide(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Fen_Aide"));
    setWindowTitle(QStringLiteral("Aide de Vistarel"));
    auto *colonne = new QVBoxLayout(this);
    Texte = new QTextBrowser(this);
    Texte->setObjectName(QStringLiteral("Texte"));
    Texte->setOpenExternalLinks(true);
    colonne->addWidget(Texte, 1);
    auto *fermer = new QPushButton(QStringLiteral("Fermer"), this);
    fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    colonne->addWidget(fermer, 0, Qt::AlignRight);
    connect(fermer, &QPushButton::clicked, this, &QWidget::close);
    resize(760, 620);
}

void TFen_Aide::Montrer(const QString &guide, const QString &sujet) {
    if (guide != guide_) {
        guide_ = guide;
        Texte->setSource(QUrl::fromLocalFile(guide));
    }
    const QString ancre = vistarel::platform::AncreDuSujet(sujet);
    if (ancre.isEmpty())
        Texte->verticalScrollBar()->setValue(0);
    else
        Texte->scrollToAnchor(ancre);
    AjusterDansEcran(this);
    show();
    raise();
    activateWindow();
}

bool OuvrirAide(QWidget *parent, const QString &sujet) {
    return OuvrirAideDans(parent, sujet, vistarel::platform::DossiersGuide(RepertoireAppli));
}

bool OuvrirAideDans(QWidget *parent, const QString &sujet, const QStringList &dossiers) {
    const QString guide = vistarel::platform::TrouverGuide(dossiers);
    if (guide.isEmpty()) {
        QStringList lieux;
        for (const QString &d : dossiers)
            lieux << QDir::toNativeSeparators(d);
        AfficherMessage(parent, QStringLiteral("Le guide de l'utilisateur (%1) est introuvable.\n"
                                               "Il est livré avec Vistarel et cherché dans :\n%2")
                                    .arg(QString::fromLatin1(vistarel::platform::kFichierGuide),
                                         lieux.join(QLatin1Char('\n'))));
        return false;
    }
    // Asked from a modal window (a tool, a copy window), the help must belong to it: any other
    // window is blocked while it is open, and a help window that cannot be scrolled or closed
    // would freeze the program in the user's eyes.
    QWidget *modale = QApplication::activeModalWidget();
    if (fenetreAide && modale && !Appartient(fenetreAide, modale)) {
        delete fenetreAide;
        fenetreAide = nullptr;
    }
    if (!fenetreAide) {
        // Else the main window owns it when there is one: it closes it when the program ends.
        QWidget *proprietaire = modale            ? modale
                                : Fen_VisuApercus ? static_cast<QWidget *>(Fen_VisuApercus)
                                                  : (parent ? parent->window() : nullptr);
        fenetreAide = new TFen_Aide(proprietaire);
        fenetreAide->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    fenetreAide->Montrer(guide, sujet);
    return true;
}

TFen_Aide *FenetreAide() {
    return fenetreAide;
}
