/*
 * Lets the user copy a list of photos into one folder under new names, shuffled by a worker
 * thread, and reports the outcome. The constructor restores the last settings and Lancer checks
 * them, then starts the worker, whose signals drive the progress bar and finally Fin. The worker
 * pointer is the shared state: while it is set a copy is running, so no second one can start and
 * closing the window only asks for a stop. Fin clears it, which makes the window usable again; the
 * destructor stops a copy still running before it saves the settings.
 */
#include "copy/fen_melanger_photos.h"

#include "copy/champ_dossier.h"
#include "platform/form_storage.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using vistarel::copie::TOptionsMelange;
using vistarel::copie::TResultatMelange;
using vistarel::copie::TTravailMelange;

namespace {
// Read by the constructor and written by the destructor; each key must be spelled the same in
// both, or the setting is silently lost.
const QString kSection = QStringLiteral("Fen_MelangerPhotos");
}

TFen_MelangerPhotos::TFen_MelangerPhotos(vistarel::copie::TContexteCopie contexte,
                                         const QStringList &photos, QWidget *parent)
    : QDialog(parent), contexte_(std::move(contexte)), photos_(photos) {
    setObjectName(QStringLiteral("Fen_MelangerPhotos"));
    setWindowTitle(QStringLiteral("Mélanger, renommer et copier les fichiers sélectionnés"));
    auto *colonne = new QVBoxLayout(this);
    colonne->addWidget(new QLabel(QStringLiteral("Photos à mélanger : "), this));
    LesPhotos = new QListWidget(this);
    LesPhotos->setObjectName(QStringLiteral("LesPhotos"));
    LesPhotos->addItems(photos);
    colonne->addWidget(LesPhotos, 1);
    auto *formulaire = new QFormLayout;
    RepertoireDestination =
        new TChampDossier(QStringLiteral("Répertoire de destination des copies"), this);
    RepertoireDestination->setObjectName(QStringLiteral("RepertoireDestination"));
    formulaire->addRow(QStringLiteral("Répertoire de destination des copies : "),
                       RepertoireDestination);
    BaseNom = new QLineEdit(QStringLiteral("Photo "), this);
    BaseNom->setObjectName(QStringLiteral("BaseNom"));
    formulaire->addRow(QStringLiteral("Base du nom des fichiers : "), BaseNom);
    colonne->addLayout(formulaire);
    CreerFichierCorrespondance =
        new QCheckBox(QStringLiteral("Créer fichier texte de correspondance"), this);
    CreerFichierCorrespondance->setObjectName(QStringLiteral("CreerFichierCorrespondance"));
    colonne->addWidget(CreerFichierCorrespondance);
    colonne->addWidget(new QLabel(
        QStringLiteral("Dans ce traitement, les éventuelles RAW associées ne sont pas traitées."),
        this));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A bar whose range is 0 to 0 shows Qt's endless busy animation, so an empty list still gets a
    // maximum of 1.
    ProgressBar1->setRange(0, std::max<int>(1, int(photos.size())));
    ProgressBar1->setValue(0);
    colonne->addWidget(ProgressBar1);
    auto *boutons = new QHBoxLayout;
    Bt_Copier = new QPushButton(QStringLiteral("Lancer la copie"), this);
    Bt_Copier->setObjectName(QStringLiteral("Bt_Copier"));
    Bt_Quitter = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Quitter->setObjectName(QStringLiteral("Bt_Quitter"));
    boutons->addStretch();
    boutons->addWidget(Bt_Copier);
    boutons->addWidget(Bt_Quitter);
    colonne->addLayout(boutons);
    resize(600, 460);

    // Anything but Yes counts as a refusal, including closing the box with Escape.
    OuiNon = [this](const QString &texte) {
        QMessageBox m(QMessageBox::Warning, QStringLiteral("Vistarel"),
                      QStringLiteral("Mélanger et copier les photos sélectionnées"),
                      QMessageBox::Yes | QMessageBox::No, this);
        m.setInformativeText(texte);
        return m.exec() == QMessageBox::Yes;
    };
    // Without a storage the controls keep their initial values. The base name passes its current
    // text as the default, so "Photo " survives a first run.
    if (auto *s = contexte_.Stockage) {
        RepertoireDestination->setText(
            s->readString(kSection, QStringLiteral("RepertoireDestination_Text")));
        BaseNom->setText(s->readString(kSection, QStringLiteral("BaseNom_Text"), BaseNom->text()));
        CreerFichierCorrespondance->setChecked(
            s->readBool(kSection, QStringLiteral("CreerFichierCorrespondance_Checked"), false));
    }
    connect(Bt_Copier, &QPushButton::clicked, this, &TFen_MelangerPhotos::Lancer);
    connect(Bt_Quitter, &QPushButton::clicked, this, &TFen_MelangerPhotos::reject);
    // Editing a field must not re-enable the button that Lancer disabled, hence the test on the
    // running worker.
    connect(RepertoireDestination, &TChampDossier::textChanged, this,
            [this] { Bt_Copier->setEnabled(!travail_); });
    connect(BaseNom, &QLineEdit::textChanged, this, [this] { Bt_Copier->setEnabled(!travail_); });
}

TFen_MelangerPhotos::~TFen_MelangerPhotos() {
    // The worker must have ended before the window's members and child objects are destroyed; this
    // blocks until it has.
    if (travail_) {
        travail_->Arreter();
        travail_->wait();
    }
    if (auto *s = contexte_.Stockage) {
        // Automatic flushing is suspended so the three values go out in a single flush, then the
        // storage gets back the setting it had.
        const bool automatique = s->autoFlush();
        s->setAutoFlush(false);
        s->writeString(kSection, QStringLiteral("RepertoireDestination_Text"),
                       RepertoireDestination->text());
        s->writeString(kSection, QStringLiteral("BaseNom_Text"), BaseNom->text());
        s->writeBool(kSection, QStringLiteral("CreerFichierCorrespondance_Checked"),
                     CreerFichierCorrespondance->isChecked());
        s->flush();
        s->setAutoFlush(automatique);
    }
}

void TFen_MelangerPhotos::Lancer() {
    if (travail_)
        return;
    // The controls are read once, so the checks below and the job work on the same values.
    TOptionsMelange options;
    options.Photos = photos_;
    options.Dossier = RepertoireDestination->text();
    options.BaseNom = BaseNom->text();
    options.CreerFichierCorrespondance = CreerFichierCorrespondance->isChecked();
    options.Graine = Graine;
    const auto message = [this](const QString &t) {
        QMessageBox::warning(this, QStringLiteral("Vistarel"), t);
    };
    // Tested before the folder's existence, since an empty path is no directory either and would
    // lead to an offer to create it.
    if (options.Dossier.isEmpty()) {
        message(QStringLiteral("Merci de spécifier un répertoire de destination."));
        return;
    }
    // An empty text means the name is accepted; otherwise the text is the message to show.
    if (!vistarel::copie::ErreurBaseNom(options.BaseNom).isEmpty()) {
        message(vistarel::copie::ErreurBaseNom(options.BaseNom));
        return;
    }
    // Also true when a plain file bears that name; mkpath then fails and the user is told. Missing
    // parent folders are created along with the last one.
    if (!QFileInfo(options.Dossier).isDir()) {
        if (!OuiNon(QStringLiteral("Le répertoire de destination n'existe pas.\nVoulez-vous le "
                                   "créer ?")))
            return;
        if (!QDir().mkpath(options.Dossier)) {
            message(QStringLiteral("Le répertoire %1 n'a pas pu être créé.").arg(options.Dossier));
            return;
        }
    }
    // Asked last, once the folder exists; an empty answer lets the copy start.
    const QString refus = TTravailMelange::Refus(options);
    if (!refus.isEmpty()) {
        message(refus);
        return;
    }
    // From here until Fin the second button interrupts instead of closing: its click still goes to
    // reject, which looks at the worker.
    Bt_Copier->setEnabled(false);
    Bt_Quitter->setText(QStringLiteral("Interrompre"));
    ProgressBar1->setValue(0);
    travail_ = new TTravailMelange(options, this);
    // Connected before start so that no signal is lost. The window is the receiver, so what the
    // worker thread emits is handled on the GUI thread.
    connect(travail_, &TTravailMelange::Progression, this, [this](int faits, int total) {
        ProgressBar1->setRange(0, std::max(1, total));
        ProgressBar1->setValue(faits);
    });
    connect(travail_, &TTravailMelange::Fin, this, &TFen_MelangerPhotos::Fin);
    travail_->start();
}

void TFen_MelangerPhotos::Fin(const TResultatMelange &r) {
    resultat_ = r;
    // The end signal can arrive while the thread is still finishing, hence the wait. Deletion is
    // deferred because this slot is answering a signal of that very object.
    if (travail_) {
        travail_->wait();
        travail_->deleteLater();
        travail_ = nullptr;
    }
    Bt_Copier->setEnabled(true);
    Bt_Quitter->setText(QStringLiteral("Fermer"));
    // With 12 photos of which 10 were written and 2 failed, the text reads "10 photo(s) copiée(s)
    // sur 12." followed by "2 copie(s) en échec."
    QString texte =
        QStringLiteral("%1 photo(s) copiée(s) sur %2.").arg(r.Ecrits.size()).arg(photos_.size());
    // The file names are inserted by the last arg, so a "%1" inside a name is not taken for a
    // placeholder.
    if (!r.Renommes.isEmpty())
        texte += QStringLiteral("\n%1 copie(s) sous un autre nom, ce disque refusant certains "
                                "caractères (remplacés par « _ ») : %2")
                     .arg(r.Renommes.size())
                     .arg(QStringList(r.Renommes.values()).join(QStringLiteral(", ")));
    if (!r.Echecs.isEmpty())
        texte += QStringLiteral("\n%1 copie(s) en échec.").arg(r.Echecs.size());
    if (r.Arrete)
        texte += QStringLiteral("\nCopie interrompue à votre demande.");
    if (!r.Erreur.isEmpty())
        texte += QLatin1Char('\n') + r.Erreur;
    if (!r.Correspondance.isEmpty())
        texte += QStringLiteral("\nCorrespondance des noms : %1").arg(r.Correspondance);
    // Emitted before the modal box, so listeners need not wait for the user; the result is already
    // stored and the worker pointer cleared.
    emit Termine();
    // A property that was never set converts to false, so the summary is shown by default.
    if (!property("sansBilan").toBool())
        QMessageBox::information(this, QStringLiteral("Vistarel"), texte);
}

// Escape and the title bar's close button come through here too. During a copy the window stays
// open until Fin has reported the result; a further request then closes it.
void TFen_MelangerPhotos::reject() {
    if (travail_) {
        travail_->Arreter();
        return;
    }
    QDialog::reject();
}
