/*
 * Builds the dialog that describes one outside application and fills its fields from a chosen
 * program. Browsing goes through ProgrammeChoisi, which sets both path and name, while the preset
 * button sets the path alone. The dialog stores nothing itself: its answer is the content of the
 * fields once it is accepted.
 */
#include "browser/preferences/fen_ajouter_appli.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// For "photo.exe" the dot is at 5 and 3 letters follow, giving "photo". In "gimp-2.10" the suffix
// "10" is not made of letters, so the whole name is returned. Requiring a dot beyond position 0
// keeps a hidden file's name from becoming empty.
QString NomAppliDepuisProgramme(const QString &programme) {
    const QString nom = QFileInfo(programme).fileName();
    const qsizetype point = nom.lastIndexOf(QLatin1Char('.'));
    // Only a suffix of letters is an extension (".exe", ".AppImage"); "gimp-2.10" keeps its
    // version.
    if (point > 0 && nom.size() - point - 1 >= 1 && nom.size() - point - 1 <= 8) {
        const QString suffixe = nom.mid(point + 1);
        bool lettres = true;
        for (const QChar c : suffixe)
            lettres = lettres && c.isLetter();
        if (lettres)
            return nom.left(point);
    }
    return nom;
}

// Each widget has the dialog as parent, so Qt deletes them with it.
TFen_AjouterAppli::TFen_AjouterAppli(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Fen_AjouterAppli"));
    setWindowTitle(QStringLiteral("Ajouter une application de traitement des photos"));

    FichierExe = new QLineEdit(this);
    FichierExe->setObjectName(QStringLiteral("FichierExe"));
    Bt_ChoisirExe = new QPushButton(QStringLiteral("..."), this);
    Bt_ChoisirExe->setObjectName(QStringLiteral("Bt_ChoisirExe"));
    NomAppli = new QLineEdit(this);
    NomAppli->setObjectName(QStringLiteral("NomAppli"));
    ProtegerOriginal = new QCheckBox(
        QStringLiteral("   Protéger la photo d'origine avant de lancer l'application"), this);
    ProtegerOriginal->setObjectName(QStringLiteral("ProtegerOriginal"));
    AppliTraiteRAW =
        new QCheckBox(QStringLiteral("   Cette application peut traiter les RAW"), this);
    AppliTraiteRAW->setObjectName(QStringLiteral("AppliTraiteRAW"));
    auto *note = new QLabel(
        QStringLiteral("Pour supprimer une application effacez simplement son nom."), this);
    note->setObjectName(QStringLiteral("Lb_Note"));
    Bt_Valider = new QPushButton(QStringLiteral("Valider"), this);
    Bt_Valider->setObjectName(QStringLiteral("Bt_Valider"));
    // Enter in a text field validates the dialog.
    Bt_Valider->setDefault(true);
    Bt_Annuler = new QPushButton(QStringLiteral("Annuler"), this);
    Bt_Annuler->setObjectName(QStringLiteral("Bt_Annuler"));
    Bt_AffinityPhotoV2 =
        new QPushButton(QStringLiteral("Remplir le chemin d'accès pour AffinityPhotoV2"), this);
    Bt_AffinityPhotoV2->setObjectName(QStringLiteral("Bt_AffinityPhotoV2"));

    // Three columns: the name field spans the last two, while the path leaves the third to its
    // browse button. The wide rows span all three.
    auto *grille = new QGridLayout(this);
    auto *libelleNom = new QLabel(QStringLiteral("Nom de l'application : "), this);
    libelleNom->setObjectName(QStringLiteral("Lb_NomAppli"));
    grille->addWidget(libelleNom, 0, 0);
    grille->addWidget(NomAppli, 0, 1, 1, 2);
    // The path has its caption too: an empty field alone says nothing of what it wants.
    auto *libelleProgramme = new QLabel(QStringLiteral("Programme : "), this);
    libelleProgramme->setObjectName(QStringLiteral("Lb_Programme"));
    grille->addWidget(libelleProgramme, 1, 0);
    grille->addWidget(FichierExe, 1, 1);
    grille->addWidget(Bt_ChoisirExe, 1, 2);
    grille->addWidget(Bt_AffinityPhotoV2, 2, 0, 1, 3);
    grille->addWidget(ProtegerOriginal, 3, 0, 1, 3);
    grille->addWidget(AppliTraiteRAW, 4, 0, 1, 3);
    grille->addWidget(note, 5, 0, 1, 3);
    auto *boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(Bt_Valider);
    boutons->addWidget(Bt_Annuler);
    grille->addLayout(boutons, 6, 0, 1, 3);
    setMinimumWidth(520);

    // Accepting checks nothing: an empty name is a valid answer, since the note above presents it
    // as the way to remove an application.
    connect(Bt_Valider, &QPushButton::clicked, this, &QDialog::accept);
    connect(Bt_Annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(Bt_ChoisirExe, &QPushButton::clicked, this, &TFen_AjouterAppli::Bt_ChoisirExeClick);
    connect(Bt_AffinityPhotoV2, &QPushButton::clicked, this,
            &TFen_AjouterAppli::Bt_AffinityPhotoV2Click);
}

// Replaces the name even if one was already typed, so a correction to it must come after the
// choice of the program.
void TFen_AjouterAppli::ProgrammeChoisi(const QString &programme) {
    FichierExe->setText(programme);
    NomAppli->setText(NomAppliDepuisProgramme(programme));
}

void TFen_AjouterAppli::Bt_ChoisirExeClick() {
    // Opens in the folder of the path currently in the field, so a second choice starts near the
    // first.
    QFileDialog dialogue(this, QStringLiteral("Exe de l'application de traitement"),
                         QFileInfo(FichierExe->text()).absolutePath());
    dialogue.setFileMode(QFileDialog::ExistingFile);
    // Programs on Linux carry no extension; hidden folders may hold them.
    dialogue.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Cancelling leaves both fields as they were. The list is tested before constFirst, which
    // requires at least one element.
    if (dialogue.exec() == QDialog::Accepted && !dialogue.selectedFiles().isEmpty())
        ProgrammeChoisi(dialogue.selectedFiles().constFirst());
}

void TFen_AjouterAppli::Bt_AffinityPhotoV2Click() {
    // Affinity Photo 2 runs under Wine: its Windows path inside the default Wine prefix.
    QString utilisateur = qEnvironmentVariable("USER");
    // USER may be unset, for instance in a session started without a login shell; the last part of
    // the home folder then stands in, "photo" for /home/photo.
    if (utilisateur.isEmpty())
        utilisateur = QDir::home().dirName();
    // With home /home/photo and user "photo", the path begins
    // /home/photo/.wine/drive_c/users/photo/. It is built without checking that the file exists,
    // and NomAppli is left unchanged.
    FichierExe->setText(QDir::homePath() + QStringLiteral("/.wine/drive_c/users/") + utilisateur +
                        QStringLiteral("/AppData/Local/Microsoft/WindowsApps/AffinityPhoto2.exe"));
}
