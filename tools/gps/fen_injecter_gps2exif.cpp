/*
 * Runs the dialog that writes GPS positions into a list of photos, either one typed position for
 * all of them or positions looked up in daily track files. LancerTraitement turns the page shown
 * into options and hands them to a worker thread with a copy of the list. The rest depends on
 * travail_: while it is non-null the inputs are locked, the start button stops the run and closing
 * is postponed. The worker fills bilan_ and posts its progress; Terminer, back on the window's
 * thread, waits for it, unlocks the inputs and reports the result.
 */
#include "tools/gps/fen_injecter_gps2exif.h"

#include "app/choix_fichiers.h"
#include "app/fichiers_modifies.h"
#include "app/outils_externes.h"
#include "app/utilitaires.h"
#include "browser/dialogs/fen_aide.h"
#include "browser/dialogs/sujets_aide.h"
#include "browser/marking/liste_marques.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"
#include "tools/gps/geotag/gps_position.h"
#include "tools/gps/spin_decalage.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using vistarel::platform::PathBytes;
using vistarel::platform::PathFromBytes;
using vistarel::platform::PathFromNative;
using vistarel::platform::PathFromUrl;
using vistarel::platform::PathInfo;

namespace gps = vistarel::gps;

namespace {

// Shared by RestaurerProprietes and EnregistrerProprietes; changing the text, its trailing
// backslash included, cuts users off from the settings they have saved.
const QString kSection = QStringLiteral("FenprincipalePellanor\\");

// Returns the object with its own type, so a widget can be created, named and stored in one
// expression.
template <class T> T *Nomme(T *objet, const char *nom) {
    objet->setObjectName(QString::fromLatin1(nom));
    return objet;
}

// The validator belongs to the edit and is deleted with it. The patterns given here also match an
// empty text, which is why EtatBoutons tests for emptiness itself. A longueurMax of 0 keeps the
// edit's default length.
QLineEdit *Edit(QWidget *parent, const char *nom, const QString &motif, int longueurMax = 0) {
    auto *e = Nomme(new QLineEdit(parent), nom);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(motif), e));
    if (longueurMax > 0)
        e->setMaxLength(longueurMax);
    return e;
}

// The seconds as the window shows them: up to six decimals, no trailing zeros ("#0.######").
QString TexteSecondes(double secondes) {
    QString t = QString::number(secondes, 'f', 6);
    // Stripping stops once the point is gone, which protects the zeros of the whole part: 12.5
    // goes from "12.500000" to "12.5", and 30 goes from "30.000000" to "30." and then "30", not
    // "3".
    while (t.contains(QLatin1Char('.')) &&
           (t.endsWith(QLatin1Char('0')) || t.endsWith(QLatin1Char('.'))))
        t.chop(1);
    return t;
}

std::string Std(const QString &texte) {
    return texte.toStdString();
}

// A zero denominator counts as 0 instead of dividing by zero. The conversion to double comes
// before the division, so 1/2 gives 0.5 and not 0.
double Valeur(const TFractionGPS &f) {
    return f.Denominateur ? double(f.Numerateur) / f.Denominateur : 0.0;
}

QString Guillemets(const std::vector<std::string> &noms, const char *suffixe = "") {
    QStringList l;
    // Both values go into one arg call, which replaces the markers in a single pass: a file name
    // that itself contains "%2" is shown as it is.
    for (const std::string &n : noms)
        l << QStringLiteral("« %1%2 »").arg(QString::fromStdString(n), QLatin1String(suffixe));
    return l.join(QStringLiteral(", "));
}

// When photos found no file for their day: how the files must be named, the names looked
// for, and the folder's track files that are not read because their name is not a day.
QString TexteNomsTraces(const gps::TBilanInjection &b) {
    // No expected name means that no photo lacked its day's file, so the summary gets no paragraph
    // on naming at all.
    if (b.NomsAttendus.empty())
        return {};
    QString texte = QStringLiteral("\n\nLes fichiers de trace sont cherchés par leur nom, la date "
                                   "(UTC) du jour : AAAAMMJJ.gpx, AAAAMMJJ.kml ou AAAAMMJJ.csv.\n"
                                   "Noms attendus : %1 (ou .kml, .csv).")
                        .arg(Guillemets(b.NomsAttendus, ".gpx"));
    if (!b.TracesMalNommees.empty())
        texte += QStringLiteral("\nCes fichiers du dossier ne sont pas lus, leur nom n'est pas une "
                                "date : %1. Renommez-les d'après le jour de leur trace.")
                     .arg(Guillemets(b.TracesMalNommees));
    return texte;
}

} // namespace

TFen_InjecterGPS2Exif::TFen_InjecterGPS2Exif(vistarel::platform::FormStorage *stockage,
                                             QWidget *parent)
    : QDialog(parent), stockage_(stockage) {
    setObjectName(QStringLiteral("Fen_InjecterGPS2Exif"));
    setWindowTitle(QStringLiteral("Insertion des Données GPS du lieu de prise de vue"));
    setMinimumSize(590, 450);
    // The yes/no questions of the handlers go through this member and the notices through Message,
    // so assigning another function replaces the boxes without touching the handlers. Closing the
    // box without choosing counts as No.
    Question = [this](const QString &texte) {
        return QMessageBox::question(this, QStringLiteral("Vistarel"), texte,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    Message = [this](const QString &texte, const QString &details) {
        QMessageBox boite(QMessageBox::Information, QStringLiteral("Vistarel"), texte,
                          QMessageBox::Ok, this);
        // Empty details leave the box without its button for showing them.
        if (!details.isEmpty())
            boite.setDetailedText(details);
        boite.exec();
    };

    auto *racine = new QVBoxLayout(this);

    // The files
    GroupeFichiers =
        Nomme(new QGroupBox(QStringLiteral(" Fichiers à traiter : "), this), "GroupeFichiers");
    auto *fichiers = new QHBoxLayout(GroupeFichiers);
    LesFichiersATraiter = Nomme(new QListWidget(GroupeFichiers), "LesFichiersATraiter");
    // The rows follow the sort order and not the order of adding, so item(0) is the first path in
    // that order, and the photos are processed in it too.
    LesFichiersATraiter->setSortingEnabled(true);
    LesFichiersATraiter->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LesFichiersATraiter->setAcceptDrops(true);
    LesFichiersATraiter->viewport()->setAcceptDrops(true);
    // An item view receives its drag and drop events on its viewport, so a filter on the list
    // widget itself would not see them.
    LesFichiersATraiter->viewport()->installEventFilter(this);
    fichiers->addWidget(LesFichiersATraiter, 1);
    auto *boutonsListe = new QVBoxLayout;
    auto *parcourir =
        Nomme(new QPushButton(QStringLiteral("Parcourir..."), GroupeFichiers), "Bt_Parcourir");
    auto *importer =
        Nomme(new QPushButton(QStringLiteral("Importer une liste de photos"), GroupeFichiers),
              "Bt_ImporterListe");
    Bt_EffacerListe = Nomme(new QPushButton(QStringLiteral("Effacer la liste"), GroupeFichiers),
                            "Bt_EffacerListe");
    Bt_EffacerLigne = Nomme(new QPushButton(QStringLiteral("Effacer la ligne"), GroupeFichiers),
                            "Bt_EffacerLigne");
    for (QPushButton *b : {parcourir, importer, Bt_EffacerListe, Bt_EffacerLigne})
        boutonsListe->addWidget(b);
    boutonsListe->addStretch(1);
    fichiers->addLayout(boutonsListe);
    racine->addWidget(GroupeFichiers, 1);

    // The position
    auto *injection =
        Nomme(new QGroupBox(
                  QStringLiteral(
                      " Injection d'une position géographique à toutes les photos de la liste : "),
                  this),
              "GroupeInjection");
    auto *lignes = new QHBoxLayout(injection);
    PageControl = Nomme(new QTabWidget(injection), "PageControl");
    // Every page's caption whole: the window widens rather than scrolling the tabs.
    PageControl->tabBar()->setUsesScrollButtons(false);
    PageControl->tabBar()->setElideMode(Qt::ElideNone);
    // Created without a parent because it serves two pages: PageControlChange moves it into the
    // one shown.
    Bt_CollerPosition =
        Nomme(new QPushButton(QStringLiteral("Coller la position")), "Bt_CollerPosition");
    // The order of these three calls fixes the page numbers: 0 for degrees-minutes-seconds, 1 for
    // decimal, 2 for track files. EtatBoutons, PageControlChange, LancerTraitement and the saved
    // active page all rely on them, so a page inserted before another changes all four.
    PageControl->addTab(CreerPageDMS(), QStringLiteral("Saisie en D M S"));
    PageControl->addTab(CreerPageDecimale(), QStringLiteral("Saisie en décimal"));
    PageControl->addTab(CreerPageTraces(), QStringLiteral("Utiliser fichiers GPSLogger"));
    lignes->addWidget(PageControl, 1);

    auto *cote = new QVBoxLayout;
    Hemispheres = Nomme(new QWidget(injection), "Hemispheres");
    auto *hemispheres = new QGridLayout(Hemispheres);
    // Radio buttons exclude each other within one parent. Each pair has its own container,
    // otherwise choosing E or O would uncheck N or S.
    auto *latitude = new QWidget(Hemispheres);
    auto *longitude = new QWidget(Hemispheres);
    auto *l1 = new QHBoxLayout(latitude);
    auto *l2 = new QHBoxLayout(longitude);
    RB_N = Nomme(new QRadioButton(QStringLiteral("N"), latitude), "RB_N");
    RB_S = Nomme(new QRadioButton(QStringLiteral("S"), latitude), "RB_S");
    RB_E = Nomme(new QRadioButton(QStringLiteral("E"), longitude), "RB_E");
    RB_W = Nomme(new QRadioButton(QStringLiteral("O"), longitude), "RB_W");
    RB_N->setChecked(true);
    RB_E->setChecked(true);
    l1->addWidget(RB_N);
    l1->addWidget(RB_S);
    l2->addWidget(RB_E);
    l2->addWidget(RB_W);
    hemispheres->addWidget(latitude, 0, 0);
    hemispheres->addWidget(longitude, 1, 0);
    cote->addWidget(Hemispheres);
    GeolocRaw = Nomme(
        new QCheckBox(QStringLiteral("Géolocaliser aussi les RAW si elles existent"), injection),
        "GeolocRaw");
    cote->addWidget(GeolocRaw);
    auto *textes = new QGridLayout;
    Ed_Sujet = Nomme(new QLineEdit(injection), "Ed_Sujet");
    Ed_Sujet->setToolTip(QStringLiteral(
        "Ajoute le texte au Tag Exif \"Sujet\" de la photo.  Si vide n'ajoute rien !"));
    Ed_Auteur = Nomme(new QLineEdit(injection), "Ed_Auteur");
    Ed_Auteur->setToolTip(QStringLiteral(
        "Ajoute le texte au Tag Exif \"Auteur\" de la photo.  Si vide n'ajoute rien !"));
    textes->addWidget(new QLabel(QStringLiteral("Sujet :"), injection), 0, 0);
    textes->addWidget(Ed_Sujet, 0, 1);
    textes->addWidget(new QLabel(QStringLiteral("Auteur : "), injection), 1, 0);
    textes->addWidget(Ed_Auteur, 1, 1);
    cote->addLayout(textes);
    ProgressBar = Nomme(new QProgressBar(injection), "ProgressBar");
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    cote->addWidget(ProgressBar);
    Bt_ArreterTraitement = Nomme(new QPushButton(QStringLiteral("Lancer le Traitement"), injection),
                                 "Bt_ArreterTraitement");
    cote->addWidget(Bt_ArreterTraitement);
    cote->addStretch(1);
    lignes->addLayout(cote);
    racine->addWidget(injection);

    auto *bas = new QHBoxLayout;
    auto *aide = Nomme(new QPushButton(QStringLiteral("Aide..."), this), "Bt_Aide");
    auto *fermer = Nomme(new QPushButton(QStringLiteral("Fermer"), this), "Bt_Fermer");
    bas->addWidget(aide);
    bas->addStretch(1);
    bas->addWidget(fermer);
    racine->addLayout(bas);

    connect(parcourir, &QPushButton::clicked, this, &TFen_InjecterGPS2Exif::Bt_ParcourirClick);
    connect(importer, &QPushButton::clicked, this, &TFen_InjecterGPS2Exif::Bt_ImporterListeClick);
    connect(Bt_EffacerListe, &QPushButton::clicked, this,
            &TFen_InjecterGPS2Exif::Bt_EffacerListeClick);
    connect(Bt_EffacerLigne, &QPushButton::clicked, this,
            &TFen_InjecterGPS2Exif::Bt_EffacerLigneClick);
    connect(LesFichiersATraiter, &QListWidget::itemSelectionChanged, this,
            &TFen_InjecterGPS2Exif::EtatBoutons);
    connect(Bt_CollerPosition, &QPushButton::clicked, this,
            &TFen_InjecterGPS2Exif::Bt_CollerPositionClick);
    connect(Bt_ArreterTraitement, &QPushButton::clicked, this,
            &TFen_InjecterGPS2Exif::Bt_ArreterTraitementClick);
    connect(PageControl, &QTabWidget::currentChanged, this,
            &TFen_InjecterGPS2Exif::PageControlChange);
    // textChanged fires for setText as well as for typing, so a pasted position refreshes the
    // start button like a typed one.
    for (QLineEdit *e : {Ed_LatDegres, Ed_LatMinutes, Ed_LatSecondes, Ed_LongDegres, Ed_LongMinutes,
                         Ed_LongSecondes, Ed_LatDecimale, Ed_LongDecimale})
        connect(e, &QLineEdit::textChanged, this, &TFen_InjecterGPS2Exif::EtatBoutons);
    // The guide's section, in the program's own help window (no separate manual to find).
    connect(aide, &QPushButton::clicked, this,
            [this] { OuvrirAide(this, vistarel::aide::SujetInjectionGPS()); });
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);

    // The signals are connected by now, so restoring another page already runs PageControlChange.
    // The explicit call covers the case where page 0 stays current, since no signal comes when the
    // index does not change. MettreAJourListe then writes the first count in the title.
    RestaurerProprietes();
    PageControlChange();
    MettreAJourListe();
}

TFen_InjecterGPS2Exif::~TFen_InjecterGPS2Exif() {
    // The worker uses arret_ and bilan_ of this object, so the wait has to end before the members
    // are destroyed. It lasts as long as the run takes to notice the stop request.
    if (travail_) {
        arret_ = true;
        travail_->wait();
    }
}

QWidget *TFen_InjecterGPS2Exif::CreerPageDMS() {
    auto *page = new QWidget;
    auto *grille = new QGridLayout(page);
    const QString entier = QStringLiteral("\\d*");
    const QString decimal = QStringLiteral("\\d*[.,]?\\d*");
    Ed_LatDegres = Edit(page, "Ed_LatDegres", entier, 3);
    Ed_LatMinutes = Edit(page, "Ed_LatMinutes", entier, 10);
    Ed_LatSecondes = Edit(page, "Ed_LatSecondes", decimal, 6);
    Ed_LongDegres = Edit(page, "Ed_LongDegres", entier, 3);
    Ed_LongMinutes = Edit(page, "Ed_LongMinutes", entier, 10);
    Ed_LongSecondes = Edit(page, "Ed_LongSecondes", decimal, 6);
    const QString unites[] = {QStringLiteral("°"), QStringLiteral("'"), QStringLiteral("\"")};
    QLineEdit *edits[2][3] = {{Ed_LatDegres, Ed_LatMinutes, Ed_LatSecondes},
                              {Ed_LongDegres, Ed_LongMinutes, Ed_LongSecondes}};
    // Column 0 holds the caption, then edits and units alternate: edit i goes to column 1 + 2i and
    // its unit to 2 + 2i, so the seconds are in column 5 and their sign in column 6.
    for (int ligne = 0; ligne < 2; ++ligne) {
        grille->addWidget(
            new QLabel(ligne == 0 ? QStringLiteral("Latitude :") : QStringLiteral("Longitude :"),
                       page),
            ligne, 0);
        for (int i = 0; i < 3; ++i) {
            grille->addWidget(edits[ligne][i], ligne, 1 + 2 * i);
            grille->addWidget(new QLabel(unites[i], page), ligne, 2 + 2 * i);
        }
    }
    // Row 2 stays free for the paste button that PageControlChange puts there; row 3 takes the
    // spare height and keeps the fields at the top.
    grille->setRowStretch(3, 1);
    return page;
}

QWidget *TFen_InjecterGPS2Exif::CreerPageDecimale() {
    auto *page = new QWidget;
    auto *grille = new QGridLayout(page);
    const QString decimal = QStringLiteral("\\d*[.,]?\\d*");
    Ed_LatDecimale = Edit(page, "Ed_LatDecimale", decimal);
    Ed_LongDecimale = Edit(page, "Ed_LongDecimale", decimal);
    // With zeros already in place both texts count as filled, so on this page the start button
    // only waits for a photo in the list.
    Ed_LatDecimale->setText(QStringLiteral("0"));
    Ed_LongDecimale->setText(QStringLiteral("0"));
    grille->addWidget(new QLabel(QStringLiteral("Latitude :"), page), 0, 0);
    grille->addWidget(Ed_LatDecimale, 0, 1);
    grille->addWidget(new QLabel(QStringLiteral("°"), page), 0, 2);
    grille->addWidget(new QLabel(QStringLiteral("Longitude :"), page), 1, 0);
    grille->addWidget(Ed_LongDecimale, 1, 1);
    grille->addWidget(new QLabel(QStringLiteral("°"), page), 1, 2);
    grille->setRowStretch(3, 1);
    return page;
}

QWidget *TFen_InjecterGPS2Exif::CreerPageTraces() {
    auto *page = new QWidget;
    auto *colonne = new QVBoxLayout(page);
    colonne->addWidget(new QLabel(QStringLiteral("Répertoire des fichiers  de position : "), page));
    auto *ligne = new QHBoxLayout;
    RepertoireBaseGPS = Nomme(new QLineEdit(page), "RepertoireBaseGPS");
    auto *choisir = Nomme(new QPushButton(QStringLiteral("..."), page), "Bt_ChoisirRepertoire");
    choisir->setMaximumWidth(30);
    ligne->addWidget(RepertoireBaseGPS, 1);
    ligne->addWidget(choisir);
    colonne->addLayout(ligne);
    auto *note = new QLabel(
        QStringLiteral("Les fichiers GPS sont des fichiers de type \"csv\", \"kml\" ou \"gpx\".\n"
                       "Un fichier par jour, nommé d'après la date (UTC) de la trace : "
                       "AAAAMMJJ.gpx, AAAAMMJJ.kml ou AAAAMMJJ.csv (par exemple 20240714.gpx "
                       "pour le 14 juillet 2024)."),
        page);
    note->setObjectName(QStringLiteral("Lb_NomsTraces"));
    note->setWordWrap(true);
    colonne->addWidget(note);
    auto *decalage = new QHBoxLayout;
    decalage->addWidget(
        new QLabel(QStringLiteral("Décalage horaire du lieu de prise de vues :"), page));
    DecalageHoraire = Nomme(new TSpinDecalage(page), "DecalageHoraire");
    // The width is measured on a long value, sign included, so that offsets are not cut whatever
    // the font.
    DecalageHoraire->setMinimumWidth(
        DecalageHoraire->fontMetrics().horizontalAdvance(QStringLiteral("-14:45")) + 40);
    // For a photo stamped 14:30 at an offset of +2:00, the time looked for in the tracks is 12:30
    // UTC. Near midnight the subtraction can also change the day, and with it the track file:
    // 01:00 at +2:00 belongs to the day before.
    DecalageHoraire->setToolTip(QStringLiteral("Le décalage horaire est soustrait de l'heure Exif "
                                               "pour avoir l'heure GPS ou heure Zoulou."));
    decalage->addWidget(DecalageHoraire);
    decalage->addStretch(1);
    colonne->addLayout(decalage);
    colonne->addStretch(1);
    connect(choisir, &QPushButton::clicked, this, [this] {
        const QString dossier = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Répertoire des fichiers de position"), RepertoireBaseGPS->text());
        // A cancelled choice returns an empty text, and the folder already entered is then kept.
        if (!dossier.isEmpty())
            RepertoireBaseGPS->setText(dossier);
    });
    return page;
}

void TFen_InjecterGPS2Exif::AjouterFichiers(const QStringList &fichiers) {
    // Duplicates are compared as whole texts, case included, so two spellings of one path make two
    // rows. Trimming only serves to detect blank entries; the path is added with its spaces, which
    // may belong to the file name. Since each entry is checked against the rows already added,
    // repeats inside the given list are caught too.
    for (const QString &f : fichiers)
        if (!f.trimmed().isEmpty() && LesFichiersATraiter->findItems(f, Qt::MatchExactly).isEmpty())
            LesFichiersATraiter->addItem(f);
    MettreAJourListe();
}

void TFen_InjecterGPS2Exif::MettreAJourListe() {
    GroupeFichiers->setTitle(QStringLiteral("Fichiers à traiter (") +
                             QString::number(LesFichiersATraiter->count()) + QStringLiteral(") :"));
    EtatBoutons();
}

void TFen_InjecterGPS2Exif::EtatBoutons() {
    // A non-null travail_ is the only sign of a run in progress, so this has to be called again
    // after each change of it, as LancerTraitement and Terminer do.
    const bool libre = !travail_;
    Bt_EffacerListe->setEnabled(libre && LesFichiersATraiter->count() > 0);
    Bt_EffacerLigne->setEnabled(libre && !LesFichiersATraiter->selectedItems().isEmpty());
    Bt_CollerPosition->setEnabled(libre && GPSCopieDisponible);
    if (!libre) {
        Bt_ArreterTraitement->setEnabled(true);
        return;
    }
    const bool liste = LesFichiersATraiter->count() > 0;
    switch (PageControl->currentIndex()) {
    case 0: {
        // One empty field among the six is enough to block the start: a zero has to be typed.
        // Whether the numbers make a valid position is checked later, by LirePositionDMS.
        bool rempli = liste;
        for (QLineEdit *e : {Ed_LatDegres, Ed_LatMinutes, Ed_LatSecondes, Ed_LongDegres,
                             Ed_LongMinutes, Ed_LongSecondes})
            rempli = rempli && !e->text().isEmpty();
        Bt_ArreterTraitement->setEnabled(rempli);
        break;
    }
    case 1:
        Bt_ArreterTraitement->setEnabled(liste && !Ed_LatDecimale->text().isEmpty() &&
                                         !Ed_LongDecimale->text().isEmpty());
        break;
    default:
        // The track page has no coordinate to wait for; its folder is checked when the run is
        // launched, where a message can say what is wrong with it.
        Bt_ArreterTraitement->setEnabled(true);
    }
}

void TFen_InjecterGPS2Exif::PageControlChange() {
    const int page = PageControl->currentIndex();
    Hemispheres->setVisible(page < 2);
    // The hemispheres and the paste button only concern typed coordinates. This test also protects
    // the cast below: pages 0 and 1 are laid out in a grid, the track page is not.
    if (page < 2) {
        // The paste button goes with the page shown.
        QWidget *cible = PageControl->widget(page);
        // Adding the button to the new page's layout is only needed when the page really changes.
        // A widget given a new parent is hidden by Qt, hence the show() that follows.
        if (Bt_CollerPosition->parentWidget() != cible) {
            Bt_CollerPosition->setParent(cible);
            static_cast<QGridLayout *>(cible->layout())->addWidget(Bt_CollerPosition, 2, 0, 1, 2);
        }
        Bt_CollerPosition->show();
    }
    EtatBoutons();
}

void TFen_InjecterGPS2Exif::Bt_CollerPositionClick() {
    if (!GPSCopieDisponible)
        return;
    const TPositionGPS &p = PositionGPSCopiee;
    auto remplir = [](const TFractionGPS &d, const TFractionGPS &m, const TFractionGPS &s,
                      QLineEdit *ed, QLineEdit *em, QLineEdit *es, bool latitude) {
        // The three fractions add up to decimal degrees: 48/1, 51/1 and 2988/100 give 48 + 0.85 +
        // 0.0083 = 48.8583. The value is computed in both cases below because the decimal page
        // needs it as well.
        const double decimal = Valeur(d) + Valeur(m) / 60 + Valeur(s) / 3600;
        // Whole degrees and minutes are copied as they are, which avoids a round trip through a
        // double. Otherwise the position is split again: 48/1 and 5130/100 with no seconds make
        // 48.855 degrees, shown as 48, 51 and 18 because the 0.3 minute left over is 18 seconds.
        if (d.Denominateur == 1 && m.Denominateur == 1) {
            ed->setText(QString::number(d.Numerateur));
            em->setText(QString::number(m.Numerateur));
            es->setText(TexteSecondes(Valeur(s)));
        } else {
            // Fractional degrees or minutes: whole degrees and minutes, the rest in seconds.
            const auto c = gps::CoordonneeDMS(decimal, latitude);
            ed->setText(QString::number(c.Degres));
            em->setText(QString::number(c.Minutes));
            es->setText(TexteSecondes(c.Secondes()));
        }
        return decimal;
    };
    const double lat = remplir(p.LatitudeDegres, p.LatitudeMinutes, p.LatitudeSecondes,
                               Ed_LatDegres, Ed_LatMinutes, Ed_LatSecondes, true);
    const double lon = remplir(p.LongitudeDegres, p.LongitudeMinutes, p.LongitudeSecondes,
                               Ed_LongDegres, Ed_LongMinutes, Ed_LongSecondes, false);
    // Both pages are filled, whichever is shown, so the user can switch between them after
    // pasting. The values carry no sign; the hemisphere buttons set next give the direction.
    Ed_LatDecimale->setText(QString::number(lat, 'f', 6));
    Ed_LongDecimale->setText(QString::number(lon, 'f', 6));
    (p.LatitudeReference == 1 ? RB_N : RB_S)->setChecked(true);
    (p.LongitudeReference == 2 ? RB_E : RB_W)->setChecked(true);
}

void TFen_InjecterGPS2Exif::Bt_EffacerListeClick() {
    if (Question(QStringLiteral(
            "Veuillez confirmer votre demande d'effacement de la liste des fichiers."))) {
        LesFichiersATraiter->clear();
        MettreAJourListe();
    }
}

void TFen_InjecterGPS2Exif::Bt_EffacerLigneClick() {
    // Deleting a list item also takes it out of its list widget. selectedItems() returns a
    // separate list, so the deletions do not disturb the loop, and all the selected rows go, not
    // just one.
    qDeleteAll(LesFichiersATraiter->selectedItems());
    MettreAJourListe();
}

void TFen_InjecterGPS2Exif::Bt_ParcourirClick() {
    // Opened where the listed photos are.
    const QString dossier = LesFichiersATraiter->count() > 0
                                ? PathInfo(LesFichiersATraiter->item(0)->text()).absolutePath()
                                : QString();
    // The filter of the file dialog also offers BMP and all files, unlike a drop, which keeps only
    // JPEG names.
    AjouterFichiers(ChoisirFichiers(
        this, QStringLiteral("Ajouter des photos"), dossier,
        QStringLiteral("Images JPEG (*.jpg *.jpeg);;Images BMP (*.bmp);;Tous fichiers (*)")));
}

void TFen_InjecterGPS2Exif::Bt_ImporterListeClick() {
    const QString fichier =
        ChoisirFichier(this, QStringLiteral("Charger une liste de photos"), QString(),
                       QStringLiteral("Listes de photos (*.lst);;Tous les fichiers (*)"));
    if (!fichier.isEmpty())
        ImporterListe(fichier);
}

void TFen_InjecterGPS2Exif::ImporterListe(const QString &fichier) {
    // The size line of a saved list is dropped, blank and repeated lines skipped.
    const auto lignes = vistarel::browser::LireListeChemins(fichier);
    // The file is read before any question is asked, so an unreadable one leaves the current
    // photos alone.
    if (!lignes) {
        Message(QStringLiteral("La liste « %1 » ne peut pas être lue.").arg(fichier), {});
        return;
    }
    if (LesFichiersATraiter->count() > 0) {
        // Two questions give three outcomes: Yes adds to the list, No then Yes replaces it, and No
        // twice leaves everything as it was.
        if (!Question(QStringLiteral(
                "Voulez-vous ajouter cette liste de photos aux photos déjà sélectionnées ?"))) {
            if (!Question(
                    QStringLiteral("Remplacer la liste existante par le contenu de cette liste ?")))
                return;
            LesFichiersATraiter->clear();
        }
    }
    AjouterFichiers(*lignes);
}

bool TFen_InjecterGPS2Exif::eventFilter(QObject *objet, QEvent *event) {
    // During a run the filter steps aside, so a drop cannot change the list while the worker
    // processes its copy of it.
    if (objet == LesFichiersATraiter->viewport() && !travail_) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // The drag-enter and drag-move events both derive from QDropEvent, so one cast serves
            // the two types. Accepting the move as well as the entry keeps the drop allowed over
            // the whole viewport.
            auto *e = static_cast<QDropEvent *>(event);
            if (e->mimeData()->hasUrls()) {
                e->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto *e = static_cast<QDropEvent *>(event);
            if (LesFichiersATraiter->count() > 0 &&
                Question(QStringLiteral("Faut-il effacer la liste des fichiers avant d'ajouter "
                                        "ceux que vous faites glisser  ?")))
                LesFichiersATraiter->clear();
            // JPEG photos, ".jpg" or ".jpeg" in any case, as the pages show them.
            QStringList jpeg;
            // Remote addresses are skipped, and a folder is not searched for the photos it
            // contains.
            for (const QUrl &url : e->mimeData()->urls())
                if (url.isLocalFile() &&
                    gps::ExtensionJpeg(PathBytes(PathFromUrl(url)).toStdString()))
                    jpeg << PathFromUrl(url);
            AjouterFichiers(jpeg);
            e->acceptProposedAction();
            return true;
        }
    }
    return QDialog::eventFilter(objet, event);
}

void TFen_InjecterGPS2Exif::Bt_ArreterTraitementClick() {
    if (travail_) {
        // Only asks for the stop: the thread is not killed, since that could leave a photo half
        // written. The run ends by itself and Terminer then sets the button again.
        arret_ = true;
        Bt_ArreterTraitement->setEnabled(false);
        return;
    }
    LancerTraitement();
}

void TFen_InjecterGPS2Exif::LancerTraitement() {
    gps::TOptionsInjection options;
    // Kept for Terminer, which words its summary according to the mode in which the run was
    // started.
    fixe_ = PageControl->currentIndex() < 2;
    std::string erreur;
    if (fixe_) {
        if (PageControl->currentIndex() == 1) {
            // The hemispheres are passed as booleans, true for north and for east. A refused value
            // stops here, before any field of the other page is overwritten.
            const auto d =
                gps::LirePositionDecimale(Std(Ed_LatDecimale->text()), RB_N->isChecked(),
                                          Std(Ed_LongDecimale->text()), RB_E->isChecked(), &erreur);
            if (!d) {
                Message(QString::fromStdString(erreur), {});
                return;
            }
            // The decimal values fill the degrees-minutes-seconds edits, which are written.
            const auto dms = gps::PositionDMS(*d);
            Ed_LatDegres->setText(QString::number(dms.Latitude.Degres));
            Ed_LatMinutes->setText(QString::number(dms.Latitude.Minutes));
            Ed_LatSecondes->setText(TexteSecondes(dms.Latitude.Secondes()));
            Ed_LongDegres->setText(QString::number(dms.Longitude.Degres));
            Ed_LongMinutes->setText(QString::number(dms.Longitude.Minutes));
            Ed_LongSecondes->setText(TexteSecondes(dms.Longitude.Secondes()));
        }
        // Both typed pages end up here, the decimal one through the fields just filled, so what is
        // written is what the first page shows, and the checks on a position are the same for
        // both.
        const auto p = gps::LirePositionDMS(
            Std(Ed_LatDegres->text()), Std(Ed_LatMinutes->text()), Std(Ed_LatSecondes->text()),
            RB_N->isChecked(), Std(Ed_LongDegres->text()), Std(Ed_LongMinutes->text()),
            Std(Ed_LongSecondes->text()), RB_E->isChecked(), &erreur);
        if (!p) {
            Message(QString::fromStdString(erreur), {});
            return;
        }
        options.Mode = gps::TModeInjection::PositionFixe;
        options.PositionFixe = *p;
    } else {
        const QString dossier = RepertoireBaseGPS->text().trimmed();
        // The folder is checked before anything is locked or started, so each early return leaves
        // the window ready for a correction.
        if (dossier.isEmpty()) {
            Message(QStringLiteral("Choisissez d'abord le répertoire des fichiers de position "
                                   "(bouton « ... »)."),
                    {});
            return;
        }
        if (!PathInfo(dossier).isDir()) {
            Message(QStringLiteral("Le répertoire des fichiers de position « %1 » n'existe pas.")
                        .arg(dossier),
                    {});
            return;
        }
        options.Mode = gps::TModeInjection::Traces;
        options.DossierTraces = PathBytes(dossier).toStdString();
        options.DossierTravail = PathBytes(RepertoireTmp).toStdString();
        options.DecalageMinutes = DecalageHoraire->value();
    }
    options.Sujet = Std(Ed_Sujet->text());
    options.Auteur = Std(Ed_Auteur->text());
    if (GeolocRaw->isChecked()) {
        // The extensions are copied now, on the window's thread, so the worker has no need to read
        // the global list. Without the checkbox, the extension list and the EcrireRaw callback
        // both stay unset.
        for (const QString &e : LesExtensionsRaw)
            options.ExtensionsRaw.push_back(Std(e));
        options.EcrireRaw = [](const std::filesystem::path &raw, const gps::TPosition &p,
                               const std::filesystem::path &sortie) {
            return EcrireGpsExif(PathFromNative(raw), p.Latitude, p.Longitude,
                                 PathFromNative(sortie));
        };
    }
    std::vector<std::filesystem::path> photos;
    // The paths become bytes here, and Terminer turns the bytes of the results back into paths
    // with PathFromBytes; the two conversions must stay a matching pair.
    for (int i = 0; i < LesFichiersATraiter->count(); ++i)
        photos.emplace_back(PathBytes(LesFichiersATraiter->item(i)->text()).toStdString());
    // The summary needs the number of photos given to the run, which Terminer can no longer get
    // from the local vector.
    nombrePhotos_ = photos.size();

    ProgressBar->setRange(0, int(photos.size()));
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(true);
    // The text is made visible but blank, and stays so until the first progress report arrives.
    ProgressBar->setFormat(QString());
    // Without this reset, a run started after a stopped one would find the stop request still set.
    // The previous result is cleared for the same reason, before the thread exists.
    arret_ = false;
    bilan_ = {};
    // Photos and options are captured by value, so the worker reads no widget and does not depend
    // on this function's locals. It shares only arret_ and bilan_ with the window, and the window
    // leaves bilan_ alone until Terminer has waited for the thread.
    travail_ = QThread::create([this, photos, options] {
        bilan_ =
            gps::InjecterGPS(photos, options, &arret_, [this](std::size_t fait, std::size_t total) {
                // Widgets may only be touched from the window's thread, so the update is posted
                // there and the worker goes on without waiting. With 12 photos, a report of 0 done
                // shows "Photo 1 / 12"; at 12 done, min keeps the text at "Photo 12 / 12" instead
                // of 13.
                QMetaObject::invokeMethod(
                    this,
                    [this, fait, total] {
                        // The photo under way, counted from 1 as a user counts them; the bar
                        // full once the last one is done.
                        ProgressBar->setFormat(QStringLiteral("Photo %1 / %2")
                                                   .arg(std::min(fait + 1, total))
                                                   .arg(total));
                        ProgressBar->setValue(int(fait));
                    },
                    Qt::QueuedConnection);
            });
    });
    // Connected before start(), or a very short run could finish unheard. The queued connection
    // makes Terminer run on the window's thread, after the progress updates already posted there.
    connect(travail_, &QThread::finished, this, &TFen_InjecterGPS2Exif::Terminer,
            Qt::QueuedConnection);
    Bt_ArreterTraitement->setText(QStringLiteral("Arrêter le Traitement"));
    // The widgets are disabled one by one because the group around them also holds the stop
    // button, which has to stay usable. Terminer enables the same list, so a widget added to one
    // list must be added to the other.
    for (QWidget *w : {static_cast<QWidget *>(PageControl), static_cast<QWidget *>(GroupeFichiers),
                       static_cast<QWidget *>(GeolocRaw), static_cast<QWidget *>(Ed_Sujet),
                       static_cast<QWidget *>(Ed_Auteur), Hemispheres})
        w->setEnabled(false);
    travail_->start();
    // travail_ is set by now, so this enables the button in its role of stopping the run and
    // disables the list and paste buttons.
    EtatBoutons();
}

void TFen_InjecterGPS2Exif::Terminer() {
    // The finished signal is sent while the thread is still winding down, and destroying a running
    // QThread aborts the program. The wait also guarantees that everything the worker wrote in
    // bilan_ can be read from here.
    travail_->wait();
    delete travail_;
    travail_ = nullptr;
    Bt_ArreterTraitement->setText(QStringLiteral("Lancer le Traitement"));
    for (QWidget *w : {static_cast<QWidget *>(PageControl), static_cast<QWidget *>(GroupeFichiers),
                       static_cast<QWidget *>(GeolocRaw), static_cast<QWidget *>(Ed_Sujet),
                       static_cast<QWidget *>(Ed_Auteur), Hemispheres})
        w->setEnabled(true);
    // Has to come after travail_ is cleared, or the buttons would be set as if the run were still
    // going on.
    EtatBoutons();

    const auto &b = bilan_;
    // The thumbnails of the photos that got their position show it at once.
    QStringList geolocalisees;
    for (const auto &g : b.Geolocalisees)
        geolocalisees << PathFromBytes(g.Photo.c_str());
    // Announced before the message box, which holds this function until the user closes it. Photos
    // located before a stop are included.
    AnnoncerFichiersModifies(geolocalisees);
    QString texte, details;
    // A general error replaces the whole summary and leaves the details empty, since counts would
    // say little about a run that failed as a whole.
    if (!b.ErreurGenerale.empty()) {
        texte = QString::fromStdString(b.ErreurGenerale);
    } else {
        // n - g counts the photos without a new position whatever the reason, ignored, failed or
        // not reached: 10 photos with 7 located give 3. The lines added below separate these
        // cases.
        const std::size_t n = nombrePhotos_, g = b.Geolocalisees.size();
        texte = fixe_ ? QStringLiteral("Sur les %1 photos, %2 n'ont pas pu recevoir de "
                                       "position GPS.")
                            .arg(n)
                            .arg(n - g)
                      : QStringLiteral("Sur les %1 photos, %2 ont été localisées et %3 n'ont pas "
                                       "pu être localisées par GPS.")
                            .arg(n)
                            .arg(g)
                            .arg(n - g);
        texte += QStringLiteral("\n\nPhotos géolocalisées : %1\nPhotos ignorées : %2\nPhotos en "
                                "échec (non modifiées) : %3")
                     .arg(g)
                     .arg(b.Ignorees.size())
                     .arg(b.Echecs.size());
        if (b.NonTraitees > 0)
            texte +=
                QStringLiteral("\nTraitement arrêté : %1 photos non traitées").arg(b.NonTraitees);
        if (!b.EchecsRaw.empty())
            texte += QStringLiteral("\nFichiers RAW sans position : %1").arg(b.EchecsRaw.size());
        texte += TexteNomsTraces(b);
        // A track file that could not be read explains the photos it left without a position:
        // said here, not only at the end of the details.
        if (!b.Avertissements.empty()) {
            texte += QStringLiteral("\n\nFichiers de trace :");
            // With 8 remarks the summary shows 5 and announces 3 more. The details list all 8, so
            // nothing is lost by the limit.
            constexpr std::size_t kMaxResume = 5;
            for (std::size_t i = 0; i < b.Avertissements.size() && i < kMaxResume; ++i)
                texte += QStringLiteral("\n") + QString::fromStdString(b.Avertissements[i]);
            if (b.Avertissements.size() > kMaxResume)
                texte += QStringLiteral("\n(%1 autres remarques dans les détails)")
                             .arg(b.Avertissements.size() - kMaxResume);
        }
        // A group without photos adds no title, so when nothing went wrong the details stay empty
        // and the box does not offer them.
        auto lister = [&details](const QString &titre, const std::vector<gps::TPhotoRefusee> &l) {
            if (l.empty())
                return;
            details += titre + QLatin1Char('\n');
            for (const auto &r : l)
                details +=
                    QStringLiteral("  %1 : %2\n")
                        .arg(PathFromBytes(r.Photo.c_str()), QString::fromStdString(r.Raison));
        };
        lister(QStringLiteral("Photos en échec :"), b.Echecs);
        lister(QStringLiteral("Photos ignorées :"), b.Ignorees);
        lister(QStringLiteral("Fichiers RAW :"), b.EchecsRaw);
        if (!b.Avertissements.empty()) {
            details += QStringLiteral("Fichiers de trace :\n");
            for (const auto &a : b.Avertissements)
                details += QStringLiteral("  ") + QString::fromStdString(a) + QLatin1Char('\n');
        }
    }
    // The box blocks until it is closed, while the progress bar still shows how far the run went;
    // the bar is reset afterwards.
    Message(texte, details);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    emit TraitementTermine();
    // A close asked for during the run is carried out only now, once the summary has been read and
    // the signal sent. travail_ is null by this point, so closeEvent accepts this time and saves
    // the settings.
    if (fermerApres_)
        close();
}

void TFen_InjecterGPS2Exif::closeEvent(QCloseEvent *event) {
    if (travail_) {
        // Closing waits for the photo being written; the rest is not started.
        arret_ = true;
        fermerApres_ = true;
        // Ignoring the event keeps the window open, and with it the members the worker is using;
        // Terminer closes it later.
        event->ignore();
        return;
    }
    EnregistrerProprietes();
    QDialog::closeEvent(event);
}

void TFen_InjecterGPS2Exif::reject() {
    // A dialog's rejection closes it without a close event: the same care is taken here.
    if (travail_) {
        // The Escape key arrives here. Returning without calling the base class leaves the dialog
        // open until Terminer closes it.
        arret_ = true;
        fermerApres_ = true;
        return;
    }
    EnregistrerProprietes();
    QDialog::reject();
}

void TFen_InjecterGPS2Exif::RestaurerProprietes() {
    if (!stockage_)
        return;
    if (const auto placement = stockage_->readPlacement(kSection)) {
        // A saved size below the minimum is raised in each direction separately: 400 x 600 becomes
        // 590 x 600.
        resize(placement->geometry.size().expandedTo(minimumSize()));
        move(placement->geometry.topLeft());
    }
    // The offset is stored as text and read back by the same class that writes it. A text it
    // cannot interpret gives no value, and the offset then falls back to 0.
    const auto decalage = TSpinDecalage::Minutes(stockage_->readString(
        kSection, QStringLiteral("DecalageHoraire_Value"), QStringLiteral("0")));
    DecalageHoraire->setValue(decalage.value_or(0));
    RepertoireBaseGPS->setText(
        stockage_->readString(kSection, QStringLiteral("RepertoireBaseGPS_Text")));
    Ed_Sujet->setText(stockage_->readString(kSection, QStringLiteral("Ed_Sujet_Text")));
    // A stored number outside the three pages is brought back to the nearest one, so 7 opens the
    // track page. If the page changes, PageControlChange runs at once through the signal connected
    // earlier.
    PageControl->setCurrentIndex(std::clamp(
        stockage_->readInt(kSection, QStringLiteral("PageControl_ActivePage"), 0), 0, 2));
    GeolocRaw->setChecked(
        stockage_->readBool(kSection, QStringLiteral("GeolocRaw_Checked"), false));
}

void TFen_InjecterGPS2Exif::EnregistrerProprietes() {
    if (!stockage_)
        return;
    // Each name written here has to match the one read in RestaurerProprietes, with the same type;
    // a name changed on one side only would silently bring back the default at the next opening.
    stockage_->writePlacement(kSection, {geometry(), false});
    stockage_->writeString(kSection, QStringLiteral("DecalageHoraire_Value"),
                           TSpinDecalage::Texte(DecalageHoraire->value()));
    stockage_->writeString(kSection, QStringLiteral("RepertoireBaseGPS_Text"),
                           RepertoireBaseGPS->text());
    stockage_->writeString(kSection, QStringLiteral("Ed_Sujet_Text"), Ed_Sujet->text());
    stockage_->writeInt(kSection, QStringLiteral("PageControl_ActivePage"),
                        PageControl->currentIndex());
    stockage_->writeBool(kSection, QStringLiteral("GeolocRaw_Checked"), GeolocRaw->isChecked());
}
