/*
 * Runs a deletion from confirmation to final account, with one button whose meaning follows etat_:
 * confirm, stop, then close. The caller fills the public fields before showing the window, since
 * showEvent builds the warning from them. Confirming creates the TEffacement, connects its
 * questions to message boxes and starts a timer; each tick calls Etape, which advances the job
 * once. When the job says it has ended, Terminer stops the timer, writes the account and turns the
 * button into "Fermer". The job is kept afterwards so that Supprimes can still read its lists.
 */
#include "copy/fen_effacer_fichiers.h"

#include "app/messages.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using vistarel::copie::TDecisionSansCorbeille;

TFen_EffacerFichiers::TFen_EffacerFichiers(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Fen_EffacerFichiers"));
    setWindowTitle(QStringLiteral("Suppression des fichiers sélectionnés"));
    // With these flags the title bar has a caption but no close button, which leaves the two
    // buttons as the visible ways out.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *colonne = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    colonne->addWidget(Label1);
    Lb_Fichier = new QLabel(this);
    Lb_Fichier->setObjectName(QStringLiteral("Lb_Fichier"));
    Lb_Fichier->setWordWrap(true);
    Lb_Fichier->setMinimumWidth(460);
    colonne->addWidget(Lb_Fichier);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    colonne->addWidget(ProgressBar1);
    auto *boutons = new QHBoxLayout;
    Bt_Interrompre = new QPushButton(this);
    Bt_Interrompre->setObjectName(QStringLiteral("Bt_Interrompre"));
    Bt_Annuler =
        new QPushButton(QStringLiteral("Annuler la demande de suppression des photos"), this);
    Bt_Annuler->setObjectName(QStringLiteral("Bt_Annuler"));
    boutons->addWidget(Bt_Interrompre);
    boutons->addWidget(Bt_Annuler);
    colonne->addLayout(boutons);
    etapes_ = new QTimer(this);
    // A zero interval fires whenever the event loop has handled its pending events, so the window
    // repaints and a click on the stop button gets through between two steps.
    etapes_->setInterval(0);
    connect(etapes_, &QTimer::timeout, this, &TFen_EffacerFichiers::Etape);
    connect(Bt_Interrompre, &QPushButton::clicked, this,
            &TFen_EffacerFichiers::Bt_InterrompreClick);
    connect(Bt_Annuler, &QPushButton::clicked, this, &QDialog::reject);
}

TFen_EffacerFichiers::~TFen_EffacerFichiers() = default;

void TFen_EffacerFichiers::showEvent(QShowEvent *event) {
    // The texts are built on showing because the caller sets the fields after construction. The
    // test on etat_ keeps a later show from overwriting the progress or the final account.
    if (etat_ == Etat::NonConfirme) {
        QString quoi = QStringLiteral("Vous avez demandé la suppression de %1 photos.")
                           .arg(_ListeFichiers.size());
        if (EffacerRaw && !EffacerJPG)
            quoi += QStringLiteral("\nSeuls leurs fichiers RAW seront supprimés.");
        else if (EffacerRaw)
            quoi += QStringLiteral("\nLeurs fichiers RAW seront supprimés aussi.");
        quoi += DansLaCorbeille
                    ? QStringLiteral("\nLes fichiers iront dans la corbeille.")
                    : QStringLiteral("\nAttention : les fichiers seront supprimés définitivement, "
                                     "sans passer par la corbeille.");
        Label1->setText(quoi);
        Bt_Interrompre->setText(QStringLiteral("Confirmer la demande de suppression des photos"));
        // Forty photos give 0 to 39. The lower limit of 1 avoids the range 0 to 0, which
        // QProgressBar draws as a busy bar.
        ProgressBar1->setRange(0, std::max<int>(1, int(_ListeFichiers.size()) - 1));
        ProgressBar1->setValue(0);
    }
    QDialog::showEvent(event);
}

void TFen_EffacerFichiers::Bt_InterrompreClick() {
    switch (etat_) {
    case Etat::NonConfirme: {
        etat_ = Etat::EnCours;
        Bt_Interrompre->setText(QStringLiteral("Interrompre la suppression"));
        Bt_Annuler->hide();
        // The options are read from the public fields at this moment, so a change made after the
        // confirmation does not reach the job.
        vistarel::copie::TOptionsEffacement options;
        options.Fichiers = _ListeFichiers;
        options.EffacerJPG = EffacerJPG;
        options.EffacerRaw = EffacerRaw;
        options.DansLaCorbeille = DansLaCorbeille;
        options.RawExtensions = RawExtensions;
        effacement_ = std::make_unique<vistarel::copie::TEffacement>(options);
        effacement_->Annoncer = [this](const QString &chemin) { Lb_Fichier->setText(chemin); };
        effacement_->DemanderSansCorbeille = [this](const QString &chemin, const QString &raison) {
            // exec() runs its own event loop, where the zero-interval timer would go on firing and
            // call Etape again while the job waits for this answer. The timer must therefore be
            // stopped before the box opens and started again after it closes.
            etapes_->stop();
            QMessageBox m(
                QMessageBox::Warning, QStringLiteral("Vistarel"),
                QStringLiteral("Ce fichier ne peut pas aller dans la corbeille :\n%1").arg(chemin),
                QMessageBox::NoButton, this);
            m.setObjectName(QStringLiteral("QuestionSansCorbeille"));
            m.setInformativeText(
                QStringLiteral("Le disque qui le porte n'a pas de corbeille utilisable (%1).\n"
                               "Voulez-vous le supprimer définitivement ?")
                    .arg(raison));
            auto *un = m.addButton(QStringLiteral("Supprimer définitivement"),
                                   QMessageBox::DestructiveRole);
            auto *tous = m.addButton(QStringLiteral("Supprimer définitivement tous ceux-là"),
                                     QMessageBox::DestructiveRole);
            auto *garder = m.addButton(QStringLiteral("Garder ce fichier"), QMessageBox::NoRole);
            auto *arreter = m.addButton(QStringLiteral("Arrêter"), QMessageBox::RejectRole);
            // Enter keeps the file and Escape stops the run, so neither key pressed by reflex
            // deletes anything for good.
            m.setDefaultButton(garder);
            m.setEscapeButton(arreter);
            m.exec();
            etapes_->start();
            if (m.clickedButton() == un)
                return TDecisionSansCorbeille::SupprimerDefinitivement;
            if (m.clickedButton() == tous)
                return TDecisionSansCorbeille::SupprimerTousDefinitivement;
            if (m.clickedButton() == garder)
                return TDecisionSansCorbeille::Garder;
            return TDecisionSansCorbeille::Arreter;
        };
        // Asked about the whole run and not about one file: true means going on without the trash.
        // The timer is paused around the box for the same reason as above, and both Enter and
        // Escape choose to delete nothing.
        effacement_->DemanderSansAucuneCorbeille = [this](const QString &raison) {
            etapes_->stop();
            QMessageBox m(QMessageBox::Warning, QStringLiteral("Vistarel"),
                          QStringLiteral("La corbeille ne peut pas être utilisée : aucun fichier "
                                         "n'a été supprimé."),
                          QMessageBox::NoButton, this);
            m.setObjectName(QStringLiteral("QuestionCorbeilleInutilisable"));
            m.setInformativeText(raison + QStringLiteral("\n\nVoulez-vous supprimer "
                                                         "définitivement les fichiers demandés, "
                                                         "sans passer par la corbeille ? Ils ne "
                                                         "pourront pas être récupérés."));
            auto *definitif = m.addButton(QStringLiteral("Supprimer définitivement"),
                                          QMessageBox::DestructiveRole);
            auto *rien = m.addButton(QStringLiteral("Ne rien supprimer"), QMessageBox::RejectRole);
            m.setDefaultButton(rien);
            m.setEscapeButton(rien);
            m.exec();
            etapes_->start();
            if (m.clickedButton() != definitif)
                return false;
            // The sentence searched for must stay identical to the one written by showEvent; if
            // the two differ, replace() finds nothing and the label goes on promising the trash.
            Label1->setText(Label1->text().replace(
                QStringLiteral("Les fichiers iront dans la corbeille."),
                QStringLiteral("Attention : les fichiers seront supprimés définitivement, sans "
                               "passer par la corbeille.")));
            return true;
        };
        // Called after the callbacks are set and before the timer starts, so the hook can replace
        // any of them before the first step.
        if (PreparerEffacement)
            PreparerEffacement(*effacement_);
        emit SuppressionConfirmee();
        etapes_->start();
        break;
    }
    case Etat::EnCours:
        // This only asks the job to stop. etat_ stays EnCours and the timer goes on until Avancer
        // reports the end; the button is disabled meanwhile and Terminer enables it again.
        if (effacement_)
            effacement_->Arreter();
        Bt_Interrompre->setEnabled(false);
        break;
    case Etat::Fini:
        accept();
        break;
    }
}

void TFen_EffacerFichiers::Etape() {
    if (!effacement_) {
        etapes_->stop();
        return;
    }
    // The bar is set before the step, so it shows the work done up to the previous tick. Avancer
    // returning true ends the run.
    ProgressBar1->setValue(effacement_->Faits());
    if (effacement_->Avancer())
        Terminer();
}

void TFen_EffacerFichiers::Terminer() {
    etapes_->stop();
    etat_ = Etat::Fini;
    const auto &e = *effacement_;
    // A stopped run counts as not successful even if no deletion failed.
    TraitementReussi = e.Reussi() && !e.Arrete();
    const int faits = int(e.MisALaCorbeille.size() + e.SupprimesDefinitivement.size());
    QString bilan;
    if (!e.CorbeilleInutilisable.isEmpty()) {
        // Nothing was touched: the account says why, and no count can be misread.
        Lb_Fichier->setText(QStringLiteral("Aucun fichier n'a été supprimé : la corbeille ne "
                                           "peut pas être utilisée.\n") +
                            e.CorbeilleInutilisable);
        // The bar goes back to its start, unlike the normal ending, which fills it. This branch
        // must also enable the button and emit SuppressionTerminee itself, because it returns
        // before the common ending.
        ProgressBar1->setValue(ProgressBar1->minimum());
        Bt_Interrompre->setEnabled(true);
        Bt_Interrompre->setText(QStringLiteral("Fermer"));
        // The reason holds a long path: the window grows to show it whole.
        adjustSize();
        emit SuppressionTerminee();
        return;
    }
    // The order matters: a run both stopped and with failures opens with the interruption, and the
    // failures are still listed at the end. With 2 absent files, 1 photo without RAW and 1 file
    // kept, the last branch counts 4.
    if (e.Arrete())
        bilan = QStringLiteral("L'opération de suppression a été interrompue par l'utilisateur.");
    else if (!e.Reussi())
        bilan = QStringLiteral("Il y a eu un problème pendant la suppression des fichiers.");
    else if (e.Absents.isEmpty() && e.SansRaw.isEmpty() && e.Gardes.isEmpty())
        bilan = QStringLiteral("Les fichiers ont bien été supprimés.");
    else
        // Not every marked file was there to delete: no success is claimed for those, and how
        // many is said (the deleted ones are counted on the next line).
        bilan = QStringLiteral("La suppression est terminée, mais ") +
                Compte(e.Absents.size() + e.SansRaw.size() + e.Gardes.size(),
                       QStringLiteral("fichier n'a pas été supprimé."),
                       QStringLiteral("fichiers n'ont pas été supprimés."));
    bilan += QLatin1Char('\n') + Compte(faits, QStringLiteral("fichier supprimé"),
                                        QStringLiteral("fichiers supprimés"));
    // With 2 files in the trash and 1 deleted for good, faits is 3 and both numbers are given. If
    // all went the same way only that way is named, and with none deleted nothing is added.
    if (!e.MisALaCorbeille.isEmpty() && !e.SupprimesDefinitivement.isEmpty())
        bilan += QStringLiteral(" : %1 dans la corbeille, %2 définitivement")
                     .arg(e.MisALaCorbeille.size())
                     .arg(e.SupprimesDefinitivement.size());
    else if (!e.SupprimesDefinitivement.isEmpty())
        bilan += QStringLiteral(" définitivement");
    else if (faits > 0)
        bilan += QStringLiteral(" dans la corbeille");
    bilan += QLatin1Char('.');
    if (!e.Gardes.isEmpty())
        bilan += QLatin1Char('\n') + Compte(e.Gardes.size(),
                                            QStringLiteral("fichier gardé à votre demande."),
                                            QStringLiteral("fichiers gardés à votre demande."));
    if (!e.Absents.isEmpty())
        bilan += QLatin1Char('\n') +
                 Compte(e.Absents.size(),
                        QStringLiteral("fichier introuvable, déjà supprimé ou déplacé :"),
                        QStringLiteral("fichiers introuvables, déjà supprimés ou déplacés :")) +
                 QLatin1Char('\n') + e.Absents.join(QLatin1Char('\n'));
    if (!e.SansRaw.isEmpty())
        bilan +=
            QLatin1Char('\n') +
            Compte(e.SansRaw.size(), QStringLiteral("photo sans fichier RAW, rien à supprimer :"),
                   QStringLiteral("photos sans fichier RAW, rien à supprimer :")) +
            QLatin1Char('\n') + e.SansRaw.join(QLatin1Char('\n'));
    if (e.Arrete()) {
        // A total of 10 with 4 done leaves 6 untreated; a stop that leaves none adds no line.
        const int restants = e.Total() - e.Faits();
        if (restants > 0)
            bilan += QLatin1Char('\n') + Compte(restants, QStringLiteral("fichier non traité."),
                                                QStringLiteral("fichiers non traités."));
    }
    if (!e.Echecs.isEmpty())
        bilan += QLatin1Char('\n') + e.Echecs.join(QLatin1Char('\n'));
    Lb_Fichier->setText(bilan);
    ProgressBar1->setValue(ProgressBar1->maximum());
    Bt_Interrompre->setEnabled(true);
    Bt_Interrompre->setText(QStringLiteral("Fermer"));
    emit SuppressionTerminee();
}

// Empty before the confirmation. The trashed files come first, then those deleted for good, so the
// order need not be that of the deletions.
QStringList TFen_EffacerFichiers::Supprimes() const {
    if (!effacement_)
        return {};
    return effacement_->MisALaCorbeille + effacement_->SupprimesDefinitivement;
}
