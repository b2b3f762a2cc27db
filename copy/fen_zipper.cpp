/*
 * Writes a list of files into a zip archive through a TTravailZip thread and reports the result.
 * The save dialog fills the read-only name field, whose change enables the button; Zipper then
 * starts the thread, whose signals move the bar and end in Fin, which frees the thread and
 * restores the buttons. A non-null travail_ marks a run: Zipper refuses a second one, and reject()
 * turns into a stop request.
 */
#include "copy/fen_zipper.h"

#include "app/choix_fichiers.h"
#include "app/messages.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using vistarel::copie::TResultatZip;
using vistarel::copie::TTravailZip;

TFen_Zipper::TFen_Zipper(const QStringList &fichiers, QWidget *parent)
    : QDialog(parent), fichiers_(fichiers) {
    setObjectName(QStringLiteral("Fen_Zipper"));
    setWindowTitle(QStringLiteral("Création d'un fichier Zip"));
    auto *colonne = new QVBoxLayout(this);
    JvLabel1 = new QLabel(QStringLiteral("%1 photos sont sélectionnées pour être mises dans un "
                                         "fichier au format Zip")
                              .arg(fichiers.size()),
                          this);
    JvLabel1->setObjectName(QStringLiteral("JvLabel1"));
    colonne->addWidget(JvLabel1);
    auto *ligne = new QHBoxLayout;
    FichierZip = new QLineEdit(this);
    FichierZip->setObjectName(QStringLiteral("FichierZip"));
    FichierZip->setReadOnly(true);
    FichierZip->setMinimumWidth(360);
    FichierZip->setPlaceholderText(QStringLiteral("Choisissez le fichier Zip à créer"));
    Bt_ChoisirZip = new QToolButton(this);
    Bt_ChoisirZip->setObjectName(QStringLiteral("Bt_ChoisirZip"));
    Bt_ChoisirZip->setText(QStringLiteral("..."));
    Bt_ChoisirZip->setToolTip(QStringLiteral("Créer une archive Zip"));
    ligne->addWidget(FichierZip, 1);
    ligne->addWidget(Bt_ChoisirZip);
    colonne->addLayout(ligne);
    Progression = new QProgressBar(this);
    Progression->setObjectName(QStringLiteral("Progression"));
    Progression->setRange(0, 100);
    Progression->setValue(0);
    colonne->addWidget(Progression);
    Lb_Resultat = new QLabel(this);
    Lb_Resultat->setObjectName(QStringLiteral("Lb_Resultat"));
    Lb_Resultat->setWordWrap(true);
    colonne->addWidget(Lb_Resultat);
    auto *boutons = new QHBoxLayout;
    Bt_Zipper = new QPushButton(QStringLiteral("Zipper"), this);
    Bt_Zipper->setObjectName(QStringLiteral("Bt_Zipper"));
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    boutons->addStretch();
    boutons->addWidget(Bt_Zipper);
    boutons->addWidget(Bt_Fermer);
    colonne->addLayout(boutons);

    Bt_Zipper->setEnabled(false);
    // The field is read-only, so the button becomes usable only once the dialog below has given a
    // name, and not while a run goes on.
    connect(FichierZip, &QLineEdit::textChanged, this,
            [this](const QString &t) { Bt_Zipper->setEnabled(!t.isEmpty() && !travail_); });
    connect(Bt_ChoisirZip, &QToolButton::clicked, this, [this] {
        QFileDialog d(this, QStringLiteral("Créer une archive Zip"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        // A name typed without a suffix gets one: "vacances" becomes "vacances.zip".
        d.setDefaultSuffix(QStringLiteral("zip"));
        DefinirFiltres(d, QStringLiteral("Archives Zip (*.zip);;Tous fichiers (*)"));
        if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
            FichierZip->setText(d.selectedFiles().first());
    });
    connect(Bt_Zipper, &QPushButton::clicked, this, &TFen_Zipper::Zipper);
    // Going through reject() lets this button, Escape and the title bar's close all act as the
    // stop during a run.
    connect(Bt_Fermer, &QPushButton::clicked, this, &TFen_Zipper::reject);
}

// A QThread must not be destroyed while it runs, and this one is a child of the window, so its end
// is awaited here.
TFen_Zipper::~TFen_Zipper() {
    if (travail_) {
        travail_->Arreter();
        travail_->wait();
    }
}

void TFen_Zipper::Zipper() {
    if (travail_ || FichierZip->text().isEmpty())
        return;
    Bt_Zipper->setEnabled(false);
    Bt_ChoisirZip->setEnabled(false);
    Bt_Fermer->setText(QStringLiteral("Interrompre"));
    Lb_Resultat->clear();
    Progression->setValue(0);
    // The name comes from the save dialog, which asked before a file was to be replaced.
    travail_ = new TTravailZip(fichiers_, FichierZip->text(), true, this);
    // Connected before start(), so that even a very short run cannot end unheard. The receivers
    // live in the window's thread, so signals sent from the worker are queued to it.
    connect(travail_, &TTravailZip::Progression, Progression, &QProgressBar::setValue);
    connect(travail_, &TTravailZip::Fin, this, &TFen_Zipper::Fin);
    travail_->start();
}

void TFen_Zipper::Fin(const TResultatZip &r) {
    resultat_ = r;
    if (travail_) {
        // The signal may be handled before run() has quite returned, hence the wait before the
        // deletion. The pointer is cleared at once so that EnCours() is false for whoever receives
        // Termine.
        travail_->wait();
        travail_->deleteLater();
        travail_ = nullptr;
    }
    Bt_Zipper->setEnabled(true);
    Bt_ChoisirZip->setEnabled(true);
    Bt_Fermer->setText(QStringLiteral("Fermer"));
    QString texte;
    if (r.Termine) {
        Progression->setValue(100);
        texte = Compte(r.Ajoutes.size(), QStringLiteral("photo a été compressée"),
                       QStringLiteral("photos ont été compressées")) +
                QStringLiteral(" dans le fichier : \n\t") + r.Archive;
        // The archive can be complete and still lack some files; each is named with its reason in
        // brackets.
        if (!r.Echecs.isEmpty()) {
            QStringList absents;
            for (const QString &fichier : r.Echecs)
                absents << QStringLiteral("%1 (%2)").arg(fichier, r.Raisons.value(fichier));
            texte += QLatin1Char('\n') +
                     Compte(r.Echecs.size(), QStringLiteral("fichier illisible n'y est pas : "),
                            QStringLiteral("fichiers illisibles n'y sont pas : ")) +
                     absents.join(QStringLiteral(", "));
        }
    } else {
        Progression->setValue(0);
        texte = r.Erreur;
    }
    Lb_Resultat->setText(texte);
    // Emitted before the message box, which blocks until it is closed.
    emit Termine();
    // An unset property reads as false, so the box is shown by default; setting it to true leaves
    // only the label's text.
    if (!property("sansBilan").toBool()) {
        if (r.Termine && r.Echecs.isEmpty())
            QMessageBox::information(this, QStringLiteral("Vistarel"), texte);
        else
            QMessageBox::warning(this, QStringLiteral("Vistarel"), texte);
    }
}

// During a run the window stays open and only asks the worker to stop. Fin then restores the
// buttons, and a second call closes the window.
void TFen_Zipper::reject() {
    if (travail_) {
        travail_->Arreter();
        return;
    }
    QDialog::reject();
}
