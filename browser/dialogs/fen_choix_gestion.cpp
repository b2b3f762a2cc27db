/*
 * Offers worded choices and returns the chosen one as the result code of the modal run. Each
 * button carries its answer into done(), and reject() is redirected to the cancel answer. Captions
 * may change after construction, so visibility, font and height are worked out at each show.
 */
#include "browser/dialogs/fen_choix_gestion.h"

#include "browser/dialogs/reponses_modales.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TFen_ChoixGestion::TFen_ChoixGestion(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Fen_ChoixGestion"));
    setWindowTitle(QStringLiteral("Gestion des fichiers JPG, RAW..."));

    // The banner copies the window title as it stands here; a later setWindowTitle() does not
    // change the banner.
    Titre = new QLabel(windowTitle(), this);
    Titre->setObjectName(QStringLiteral("Titre"));
    Titre->setAlignment(Qt::AlignCenter);
    Titre->setMinimumHeight(30);
    Titre->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-weight: bold; background: qlineargradient(x1:0, y1:0, "
        "x2:1, y2:0, stop:0 #1c3f94, stop:1 #7ea6e0); }"));

    const auto creerBouton = [this](const char *nom, const QString &legende, int reponse) {
        auto *bouton = new QPushButton(legende, this);
        bouton->setObjectName(QString::fromLatin1(nom));
        // Without this, a button in a dialog becomes the default by taking the focus, and Enter
        // would then choose it.
        bouton->setAutoDefault(false);
        connect(bouton, &QPushButton::clicked, this, [this, reponse] { done(reponse); });
        return bouton;
    };
    BtCopierLesDeux =
        creerBouton("BtCopierLesDeux", QStringLiteral("Copier les JPG, les Vidéos et les RAW"),
                    ReponseModale::Choix1);
    BtJPG =
        creerBouton("BtJPG", QStringLiteral("Copier les JPG et les Vidéos"), ReponseModale::Choix3);
    BtRaw =
        creerBouton("BtRaw", QStringLiteral("Copier uniquement les RAW"), ReponseModale::Choix5);
    Bt_Annuler = creerBouton("Bt_Annuler", QStringLiteral("Annuler"), ReponseModale::Annuler);

    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(Titre);
    for (QPushButton *bouton : {BtCopierLesDeux, BtJPG, BtRaw})
        disposition->addWidget(bouton);
    disposition->addSpacing(8);
    disposition->addWidget(Bt_Annuler, 0, Qt::AlignRight);
    setMinimumWidth(360);
}

// Escape and the close box arrive here. QDialog's own reject() would return 0, which is not one of
// the ReponseModale answers.
void TFen_ChoixGestion::reject() {
    done(ReponseModale::Annuler);
}

void TFen_ChoixGestion::showEvent(QShowEvent *event) {
    BtJPG->setVisible(!BtJPG->text().isEmpty());
    BtRaw->setVisible(!BtRaw->text().isEmpty());
    QFont police = BtCopierLesDeux->font();
    // isHidden() reads the flag that setVisible() has just set, whether or not the window itself
    // is on screen.
    const bool seul = BtJPG->isHidden();
    police.setBold(seul);
    BtCopierLesDeux->setFont(police);
    BtCopierLesDeux->setFixedHeight(seul ? 50 : 23);
    // Comes after the captions, font and height are settled, so that the window fits the buttons
    // that remain.
    adjustSize();
    QDialog::showEvent(event);
}
