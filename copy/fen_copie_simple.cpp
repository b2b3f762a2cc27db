/*
 * Lets the user choose a folder, checks or creates it, then hands one copy job to the queue
 * supplied by the context; the window itself copies no file. The caller gives the list through
 * setFichiers, and that list and the folder field together decide whether the copy button is
 * enabled. Copier runs its checks in order, builds the job, passes it on and closes the window.
 * The folder is read from storage when the window is built and written back when it is destroyed.
 */
#include "copy/fen_copie_simple.h"

#include "app/utilitaires.h"
#include "copy/champ_dossier.h"
#include "copy/thread_copie_simple.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kSection = QStringLiteral("Fen_CopieSimple");
}

TFen_CopieSimple::TFen_CopieSimple(vistarel::copie::TContexteCopie contexte, QWidget *parent)
    : QDialog(parent), contexte_(std::move(contexte)) {
    setObjectName(QStringLiteral("Fen_CopieSimple"));
    setWindowTitle(QStringLiteral("Copie simple"));
    // Default dialogs replace only the callbacks the caller left empty, so Copier can call Message
    // and OuiNon without testing them.
    if (!contexte_.Message)
        contexte_.Message = [this](const QString &t) {
            QMessageBox::information(this, QStringLiteral("Vistarel"), t);
        };
    if (!contexte_.OuiNon)
        contexte_.OuiNon = [this](const QString &titre, const QString &t) {
            QMessageBox m(QMessageBox::NoIcon, QStringLiteral("Vistarel"), titre,
                          QMessageBox::Yes | QMessageBox::No, this);
            m.setInformativeText(t);
            m.setDefaultButton(QMessageBox::Yes);
            return m.exec() == QMessageBox::Yes;
        };
    auto *colonne = new QVBoxLayout(this);
    Lb_NbFichiers = new QLabel(this);
    Lb_NbFichiers->setObjectName(QStringLiteral("Lb_NbFichiers"));
    colonne->addWidget(Lb_NbFichiers);
    colonne->addWidget(new QLabel(QStringLiteral("Répertoire de destination des photos :"), this));
    RepDestination =
        new TChampDossier(QStringLiteral("Répertoire de destination des photos"), this);
    RepDestination->setObjectName(QStringLiteral("RepDestination"));
    colonne->addWidget(RepDestination);
    CopierAussiRaw = new QCheckBox(QStringLiteral("Copier aussi les RAW si elles existent"), this);
    CopierAussiRaw->setObjectName(QStringLiteral("CopierAussiRaw"));
    colonne->addWidget(CopierAussiRaw);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    colonne->addWidget(ProgressBar1);
    auto *boutons = new QHBoxLayout;
    Bt_Copier = new QPushButton(QStringLiteral("Copier les photos"), this);
    Bt_Copier->setObjectName(QStringLiteral("Bt_Copier"));
    Bt_Annuler = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Annuler->setObjectName(QStringLiteral("Bt_Annuler"));
    boutons->addStretch();
    boutons->addWidget(Bt_Copier);
    boutons->addWidget(Bt_Annuler);
    colonne->addLayout(boutons);

    // The stored folder is set before textChanged is connected, so the ActualiserBouton call at
    // the end of the constructor gives the button its first state: disabled, as there are no files
    // yet.
    if (contexte_.Stockage)
        RepDestination->setText(
            contexte_.Stockage->readString(kSection, QStringLiteral("RepDestination_Text")));
    CopierAussiRaw->setVisible(contexte_.TraiterRAW);
    CopierAussiRaw->setChecked(false);
    connect(RepDestination, &TChampDossier::textChanged, this, [this] { ActualiserBouton(); });
    connect(Bt_Copier, &QPushButton::clicked, this, &TFen_CopieSimple::Copier);
    connect(Bt_Annuler, &QPushButton::clicked, this, &QDialog::reject);
    ActualiserBouton();
}

// The folder is saved however the window was closed, even cancelled. The field can still be read
// here because child widgets are deleted later, in the QWidget destructor.
TFen_CopieSimple::~TFen_CopieSimple() {
    if (contexte_.Stockage)
        contexte_.Stockage->writeString(kSection, QStringLiteral("RepDestination_Text"),
                                        RepDestination->text());
}

void TFen_CopieSimple::setFichiers(const QStringList &fichiers) {
    fichiers_ = fichiers;
    Lb_NbFichiers->setText(QStringLiteral("%1 photo(s) à copier.").arg(fichiers.size()));
    // The maximum stays at 1 or more because QProgressBar shows a busy bar for the range 0 to 0.
    // Five files give 0 to 4; one file or none gives 0 to 1.
    ProgressBar1->setRange(0, std::max<int>(1, int(fichiers.size()) - 1));
    ProgressBar1->setValue(0);
    ActualiserBouton();
}

void TFen_CopieSimple::ActualiserBouton() {
    // A folder still to be made is offered for creation by the copy itself.
    Bt_Copier->setEnabled(!fichiers_.isEmpty() && !RepDestination->text().isEmpty());
}

void TFen_CopieSimple::Copier() {
    // A copy already listed ends the request before the folder is checked or created, and the
    // window stays open for another try.
    if (!ListeThreadsCopie.isEmpty()) {
        contexte_.Message(QStringLiteral(
            "Une opération de copie de photos est actuellement en cours.\nMerci de l'interrompre "
            "ou d'attendre qu'elle soit terminée avant de lancer celle ci."));
        return;
    }
    QString dossier = RepDestination->text();
    if (dossier.isEmpty() || fichiers_.isEmpty())
        return;
    // "/a/b" becomes "/a/b/", and the job receives the folder in this form.
    if (!dossier.endsWith(QLatin1Char('/')))
        dossier += QLatin1Char('/');
    if (!vistarel::platform::PathInfo(dossier).isDir()) {
        if (!contexte_.OuiNon(QStringLiteral("Copie simple de photos"),
                              QStringLiteral("Le répertoire de destination des photos n'existe "
                                             "pas. Voulez-vous le créer ?")))
            return;
        if (!vistarel::platform::MakePath(dossier)) {
            contexte_.Message(QStringLiteral("Le répertoire \"%1\" n'a pas pu être créé. Copie "
                                             "annulée.")
                                  .arg(vistarel::platform::DisplayPath(dossier)));
            return;
        }
    }
    if (!contexte_.MettreEnFile)
        return;
    Bt_Annuler->setEnabled(false);
    const QString nom = QString::number(TickCount());
    // RAW files need both the context's setting and the box, which is hidden when the setting is
    // off. The same name goes to the job and to the queue; the window keeps no pointer to the job
    // and closes at once.
    auto *job = new vistarel::copie::TThreadCopieSimple(
        nom, dossier, contexte_.TraiterRAW && CopierAussiRaw->isChecked(), fichiers_,
        contexte_.RawExtensions);
    contexte_.MettreEnFile(job, nom);
    accept();
}
