/*
 * Turns the controls of the advanced selection window into a TCriteresSelection and runs one
 * search at a time over the shown page, the shown folder or a folder tree. Rechercher checks the
 * input, locks the controls, then tests the page itself or hands the work to recherche_; both ways
 * end in FinRecherche, which marks the photos through cible_. enCours_, then attenteFermeture_,
 * tell whether a search runs or its result is still displayed, and the buttons and reject act on
 * them. Criteres casts list indexes to the enums of criteres_selection.h, so the order of the
 * items is part of the logic.
 */
#include "browser/marking/fen_selection_avancee.h"

#include "app/messages.h"
#include "app/utilitaires.h"
#include "browser/thumbnails/file_name_label.h"
#include "platform/file_names.h"
#include "platform/form_storage.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace vistarel::browser;

namespace {

// The trailing backslash belongs to the section name. RestaurerReglages and EnregistrerReglages
// must use the same text, or the stored settings are no longer found.
const QString kSection = QStringLiteral("Fen_SelectionAvancee\\");
// Both the first entry of the camera list and the mark of "no criterion": Criteres compares the
// current text with it. Changing the wording would turn entries already stored under the old text
// into camera names.
const QString kPasDAppareil = QStringLiteral("- Pas de sélection par type d'appareil");
// What an hour field is given when no hour was stored: the separators of its mask with blanks
// around them, which HeureVide counts as empty.
const QString kHeureVide = QStringLiteral("  :  :  ");

// Returns the object it was given, so that a widget can be created, named and assigned in one
// expression. The template keeps the widget's own type, with no cast at the caller.
template <class T> T *Nomme(T *objet, const char *nom) {
    objet->setObjectName(QLatin1String(nom));
    return objet;
}

// The first item is the one selected at the start, so a list of tests must begin with its "no
// selection" entry. The lists of size operators have none: there a radio button switches the
// criterion on.
QComboBox *Liste(QWidget *parent, const char *nom, const QStringList &elements) {
    auto *c = Nomme(new QComboBox(parent), nom);
    c->addItems(elements);
    c->setCurrentIndex(0);
    return c;
}

// The mask fixes the two colons and accepts only digits in the other places, but it does not limit
// their values: "25:00:00" can be typed and is turned down later by LireHeure.
QLineEdit *ChampHeure(QWidget *parent, const char *nom) {
    auto *e = Nomme(new QLineEdit(parent), nom);
    e->setInputMask(QStringLiteral("99:99:99; "));
    e->setMaximumWidth(90);
    return e;
}

// Opens on today's date and always holds a valid one. Whether the date counts is decided by the
// TestDate list, not by the field.
QDateEdit *ChampDate(QWidget *parent, const char *nom) {
    auto *d = Nomme(new QDateEdit(QDate::currentDate(), parent), nom);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

// Looks for a digit instead of comparing with an empty string, because the mask keeps its colons
// in the text even when nothing has been typed.
bool HeureVide(const QLineEdit *champ) {
    for (const QChar c : champ->text())
        if (c.isDigit())
            return false;
    return true;
}

} // namespace

// Creates the controls first and connects them to MettreAJourEtats last: that method reads widgets
// from nearly all the groups, so a signal sent while they are being filled would reach pointers
// not yet set. The widgets get a Qt parent, which deletes them with the window.
TFen_SelectionAvancee::TFen_SelectionAvancee(TCibleSelection &cible, QWidget *parent)
    : QDialog(parent), cible_(cible) {
    setObjectName(QStringLiteral("Fen_SelectionAvancee"));
    setWindowTitle(QStringLiteral("Sélection de photos... "));
    recherche_ = new TRechercheSelection(this);

    auto *menus = new QMenuBar(this);
    QMenu *menu = menus->addMenu(QStringLiteral("Menu"));
    connect(menu->addAction(QStringLiteral("Fermer")), &QAction::triggered, this,
            &TFen_SelectionAvancee::reject);
    CopierElements = menu->addAction(QStringLiteral("Copier les éléments de recherche"));
    CopierElements->setObjectName(QStringLiteral("CopierElements"));
    connect(CopierElements, &QAction::triggered, this, &TFen_SelectionAvancee::CopierElementsClick);

    auto *grille = new QGridLayout(this);
    grille->setMenuBar(menus);

    // Camera
    auto *appareil = Nomme(new QGroupBox(QStringLiteral("Type d'appareil"), this), "GB_Appareil");
    auto *a = new QGridLayout(appareil);
    LesTypesdAppareils = Liste(appareil, "LesTypesdAppareils", {kPasDAppareil});
    // Editable, so a camera missing from the list can be typed. Criteres therefore reads the
    // current text and not the index.
    LesTypesdAppareils->setEditable(true);
    LesTypesdAppareils->setInsertPolicy(QComboBox::InsertAlphabetically);
    LesTypesdAppareils->setMinimumWidth(260);
    Bt_RazAppareils = Nomme(new QPushButton(QStringLiteral("Raz"), appareil), "Bt_RazAppareils");
    Bt_RazAppareils->setToolTip(QStringLiteral("Raz de la liste"));
    SelectParAppareil = Nomme(
        new QRadioButton(QStringLiteral("Sélectionner les photos prises avec ce type d'appareil"),
                         appareil),
        "SelectParAppareil");
    SelectParAutresAppareil =
        Nomme(new QRadioButton(
                  QStringLiteral("Sélectionner les photos prises avec d'autres types d'appareil"),
                  appareil),
              "SelectParAutresAppareil");
    SelectParAppareil->setChecked(true);
    a->addWidget(LesTypesdAppareils, 0, 0);
    a->addWidget(Bt_RazAppareils, 0, 1);
    a->addWidget(SelectParAppareil, 1, 0, 1, 2);
    a->addWidget(SelectParAutresAppareil, 2, 0, 1, 2);

    // Height and width
    const QStringList operateurs{QStringLiteral("<"), QStringLiteral("< ou ="), QStringLiteral(">"),
                                 QStringLiteral("> ou ="), QStringLiteral("=")};
    auto *tailles = Nomme(new QGroupBox(QStringLiteral("Dimensions"), this), "GB_Dimensions");
    auto *t = new QGridLayout(tailles);
    // Builds the two rows of one dimension and hands the widgets back through references to the
    // member pointers. Height takes rows 0 and 1, width rows 2 and 3, hence the first row given as
    // 0 and then 2.
    const auto dimension = [&](const QString &quoi, const char *nomPas, const char *nomAvec,
                               const char *nomTest, const char *nomRef, QRadioButton *&pas,
                               QRadioButton *&avec, QComboBox *&test, QSpinBox *&ref, int ligne) {
        pas = Nomme(new QRadioButton(
                        QStringLiteral("Pas de critère sur la %1 de l'image  ").arg(quoi), tailles),
                    nomPas);
        avec = Nomme(new QRadioButton(quoi + QStringLiteral(" de l'image :"), tailles), nomAvec);
        // Radio buttons with the same parent exclude one another. Without a group for each
        // dimension, switching on the height criterion would switch off the choice made for the
        // width, since the four buttons share one box.
        auto *groupe = new QButtonGroup(tailles);
        groupe->addButton(pas);
        groupe->addButton(avec);
        pas->setChecked(true);
        // The operators stand in the order of TestTaille: index 0 is Inferieur, index 3
        // SuperieurEgal. Criteres casts the index directly.
        test = Liste(tailles, nomTest, operateurs);
        ref = Nomme(new QSpinBox(tailles), nomRef);
        // Any value set from the code, such as a stored or a copied one, is brought back into this
        // range by the spin box.
        ref->setRange(0, 1000000);
        ref->setSuffix(QStringLiteral(" pixels"));
        t->addWidget(pas, ligne, 0, 1, 3);
        t->addWidget(avec, ligne + 1, 0);
        t->addWidget(test, ligne + 1, 1);
        t->addWidget(ref, ligne + 1, 2);
    };
    dimension(QStringLiteral("Hauteur"), "PasHauteur", "HauteurSupEgal", "TestHauteur",
              "RefHauteur", PasHauteur, HauteurSupEgal, TestHauteur, RefHauteur, 0);
    dimension(QStringLiteral("Largeur"), "PasLargeur", "LargeurSupEgal", "TestLargeur",
              "RefLargeur", PasLargeur, LargeurSupEgal, TestLargeur, RefLargeur, 2);

    // Format
    auto *format = Nomme(new QGroupBox(QStringLiteral("Format"), this), "GB_Format");
    auto *f = new QVBoxLayout(format);
    // Ten entries in the order of the TestFormat enum. An entry inserted here without its
    // enumerator at the same place would shift the meaning of those after it, and of the index
    // kept in the settings.
    TestFormat = Liste(format, "TestFormat",
                       {QStringLiteral("Pas de sélection par le Format"),
                        QStringLiteral("Portrait  (H  > L)"), QStringLiteral("Paysage  (L > H)"),
                        QStringLiteral("Carré  (H = L)"), QStringLiteral("4/3 Paysage"),
                        QStringLiteral("4/3 Portrait"), QStringLiteral("16/9 Paysage"),
                        QStringLiteral("16/9 Portrait"), QStringLiteral("3/2 Paysage"),
                        QStringLiteral("3/2 Portrait")});
    f->addWidget(TestFormat);

    // Name
    auto *nom = Nomme(new QGroupBox(QStringLiteral("Nom du fichier"), this), "GB_Nom");
    auto *n = new QGridLayout(nom);
    TestNom =
        Liste(nom, "TestNom",
              {QStringLiteral(" Pas de sélection par le nom"), QStringLiteral(" Commence par "),
               QStringLiteral(" Contient"), QStringLiteral(" Ne contient pas")});
    RefNom = Nomme(new QLineEdit(nom), "RefNom");
    // Typed or pasted: digits, letters, "_" and the accented letters of French names.
    RefNom->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9A-Za-z_çèéù]*")), RefNom));
    SensibleCase = Nomme(
        new QCheckBox(QStringLiteral("Différencier majuscules et minuscules lors de la recherche"),
                      nom),
        "SensibleCase");
    n->addWidget(TestNom, 0, 0);
    n->addWidget(RefNom, 0, 1);
    n->addWidget(SensibleCase, 1, 0, 1, 2);

    // Date
    auto *date = Nomme(new QGroupBox(QStringLiteral("Date de prise de vue"), this), "GB_Date");
    auto *d = new QGridLayout(date);
    // Same order as the TestDate enum: 2 is ALaDate, 4 AvantEtApres, 5 Entre. MettreAJourEtats
    // also relies on the two tests that use a second date coming last.
    TestDate = Liste(date, "TestDate",
                     {QStringLiteral(" Pas de sélection par Date"),
                      QStringLiteral(" Avant cette Date (Heure facultative)"),
                      QStringLiteral(" A cette Date (Heure ignorée)"),
                      QStringLiteral(" Après cette Date (Heure facultative)"),
                      QStringLiteral(" Avant Date 1 et après Date 2 (Heures facultatives)"),
                      QStringLiteral("Entre Date 1 et Date 2 comprises (Heures facultatives)")});
    Date1 = ChampDate(date, "Date1");
    Date2 = ChampDate(date, "Date2");
    Heure1 = ChampHeure(date, "Heure1");
    Heure2 = ChampHeure(date, "Heure2");
    Bt_RazDates = Nomme(new QPushButton(QStringLiteral("Raz"), date), "Bt_RazDates");
    Bt_RazDates->setToolTip(QStringLiteral("Dates du jour, heures vides"));
    d->addWidget(TestDate, 0, 0, 1, 5);
    d->addWidget(new QLabel(QStringLiteral("Date 1 :"), date), 1, 0);
    d->addWidget(Date1, 1, 1);
    d->addWidget(new QLabel(QStringLiteral("Heure :"), date), 1, 2);
    d->addWidget(Heure1, 1, 3);
    d->addWidget(new QLabel(QStringLiteral("Date 2 :"), date), 2, 0);
    d->addWidget(Date2, 2, 1);
    d->addWidget(new QLabel(QStringLiteral("Heure :"), date), 2, 2);
    d->addWidget(Heure2, 2, 3);
    d->addWidget(Bt_RazDates, 1, 4, 2, 1);

    // Where
    auto *ou = Nomme(new QGroupBox(QStringLiteral("Où chercher"), this), "GB_Ou");
    auto *o = new QGridLayout(ou);
    ChercheDansPhotos =
        Nomme(new QRadioButton(QStringLiteral("Sélection dans la page des photos affichées"), ou),
              "ChercheDansPhotos");
    ChercheDansRepertoire =
        Nomme(new QRadioButton(QStringLiteral("Sélection dans le répertoire actif"), ou),
              "ChercheDansRepertoire");
    ChecheRepertoireetSousRepertoires =
        Nomme(new QRadioButton(
                  QStringLiteral("Recherche dans un répertoire et ses sous répertoires"), ou),
              "ChecheRepertoireetSousRepertoires");
    ChercheDansPhotos->setChecked(true);
    Repertoire = Nomme(new QLineEdit(ou), "Repertoire");
    Bt_ChoisirRepertoire =
        Nomme(new QPushButton(QStringLiteral("..."), ou), "Bt_ChoisirRepertoire");
    o->addWidget(ChercheDansPhotos, 0, 0, 1, 2);
    o->addWidget(ChercheDansRepertoire, 1, 0, 1, 2);
    o->addWidget(ChecheRepertoireetSousRepertoires, 2, 0, 1, 2);
    o->addWidget(Repertoire, 3, 0);
    o->addWidget(Bt_ChoisirRepertoire, 3, 1);

    Bt_Ajouter = Nomme(new QPushButton(QStringLiteral("Ajouter les photos sélectionnées à la "
                                                      "liste"),
                                       this),
                       "Bt_Ajouter");
    Bt_Ajouter->setProperty("tag", 0);
    Bt_NouvelleListe = Nomme(new QPushButton(QStringLiteral("Créer une nouvelle liste de photos "
                                                            "sélectionnées"),
                                             this),
                             "Bt_NouvelleListe");
    Bt_NouvelleListe->setProperty("tag", 1);
    Bt_Fermer = Nomme(new QPushButton(QStringLiteral("Fermer"), this), "Bt_Fermer");
    // QDialog lets its auto-default buttons answer the Enter key. Turned off for these three, so
    // that Enter typed in a field neither starts a search through them nor closes the window.
    Bt_Ajouter->setAutoDefault(false);
    Bt_NouvelleListe->setAutoDefault(false);
    Bt_Fermer->setAutoDefault(false);

    grille->addWidget(appareil, 0, 0);
    grille->addWidget(tailles, 1, 0);
    grille->addWidget(format, 2, 0);
    grille->addWidget(nom, 0, 1);
    grille->addWidget(date, 1, 1);
    grille->addWidget(ou, 2, 1);
    auto *boutons = new QHBoxLayout;
    boutons->addWidget(Bt_Ajouter);
    boutons->addWidget(Bt_NouvelleListe);
    boutons->addStretch(1);
    boutons->addWidget(Bt_Fermer);
    grille->addLayout(boutons, 3, 0, 1, 2);
    // What Occupe locks during a search. The progress panel is left out on purpose: its button
    // must stay usable to stop the search and then to dismiss the result.
    groupes_ = {appareil, tailles, format, nom, date, ou, Bt_Ajouter, Bt_NouvelleListe, Bt_Fermer};

    // The progress panel, over the middle of the window.
    PanelRechercheEnCours = Nomme(new QFrame(this), "PanelRechercheEnCours");
    PanelRechercheEnCours->setFrameShape(QFrame::Panel);
    PanelRechercheEnCours->setFrameShadow(QFrame::Raised);
    PanelRechercheEnCours->setAutoFillBackground(true);
    auto *p = new QVBoxLayout(PanelRechercheEnCours);
    Label11 = Nomme(new QLabel(PanelRechercheEnCours), "Label11");
    QFont gras = Label11->font();
    gras.setBold(true);
    Label11->setFont(gras);
    Label12 = Nomme(new QLabel(PanelRechercheEnCours), "Label12");
    Lb_Dossier = Nomme(new TFileNameLabel(PanelRechercheEnCours), "Lb_Dossier");
    Lb_Dossier->setMinimumWidth(420);
    Label17 = Nomme(new QLabel(PanelRechercheEnCours), "Label17");
    Label13 = Nomme(new QLabel(PanelRechercheEnCours), "Label13");
    Bt_Interrompre =
        Nomme(new QPushButton(QStringLiteral("Interrompre la recherche"), PanelRechercheEnCours),
              "Bt_Interrompre");
    for (QWidget *w :
         std::initializer_list<QWidget *>{Label11, Label12, Lb_Dossier, Label17, Label13})
        p->addWidget(w);
    p->addWidget(Bt_Interrompre, 0, Qt::AlignHCenter);
    // The panel is a child outside the grid layout, so it would appear with the window if it were
    // not hidden here. Rechercher shows it and PlacerPanneau gives it its position.
    PanelRechercheEnCours->hide();

    // Both buttons run the same search; the argument only decides whether FinRecherche empties the
    // marked list before adding what was found.
    connect(Bt_Ajouter, &QPushButton::clicked, this, [this] { Rechercher(false); });
    connect(Bt_NouvelleListe, &QPushButton::clicked, this, [this] { Rechercher(true); });
    connect(Bt_Fermer, &QPushButton::clicked, this, &TFen_SelectionAvancee::reject);
    connect(Bt_Interrompre, &QPushButton::clicked, this,
            &TFen_SelectionAvancee::Bt_InterrompreClick);
    // Puts the placeholder back as the first entry after emptying the list, which leaves the
    // window with no camera criterion. The stored list changes only when EnregistrerReglages runs.
    connect(Bt_RazAppareils, &QPushButton::clicked, this, [this] {
        LesTypesdAppareils->clear();
        LesTypesdAppareils->addItem(kPasDAppareil);
        LesTypesdAppareils->setCurrentIndex(0);
    });
    connect(Bt_RazDates, &QPushButton::clicked, this, [this] {
        Date1->setDate(QDate::currentDate());
        Date2->setDate(QDate::currentDate());
        Heure1->clear();
        Heure2->clear();
    });
    // A cancelled folder dialog returns an empty string; the folder already entered is then kept.
    connect(Bt_ChoisirRepertoire, &QPushButton::clicked, this, [this] {
        const QString dossier = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Répertoire de la recherche"), Repertoire->text());
        if (!dossier.isEmpty())
            Repertoire->setText(dossier);
    });
    connect(recherche_, &TRechercheSelection::progression, this,
            [this](const TProgressionRecherche &etat) {
                // The shown folder's search keeps its folder and counts no folders.
                if (ChecheRepertoireetSousRepertoires->isChecked()) {
                    Lb_Dossier->setFileName(etat.Dossier);
                    Label17->setText(
                        QStringLiteral("dans %1 répertoires scrutés.").arg(etat.Repertoires));
                }
                Label13->setText(QStringLiteral("%1 Photos sélectionnées / %2")
                                     .arg(etat.Selectionnes)
                                     .arg(etat.Fichiers));
            });
    // The kind of search is read again from the radio button at the end. It is still the one
    // chosen at the start, since its group stays locked until the result is dismissed.
    connect(
        recherche_, &TRechercheSelection::terminee, this,
        [this](const TResultatRecherche &resultat) {
            CompteurRepertoires = resultat.Bilan.Repertoires;
            const bool arbre = ChecheRepertoireetSousRepertoires->isChecked();
            if (arbre) {
                // Each tree search starts its own list.
                LaSelection_ = resultat.Selection;
                Lb_Dossier->setFileName(resultat.Bilan.Dossier);
                Label17->setText(
                    QStringLiteral("dans %1 répertoires scrutés.").arg(resultat.Bilan.Repertoires));
            }
            // The third argument is false for a tree search, so its bytes are not added to
            // TailleTotaleSelection, while those of a search in the shown folder are.
            FinRecherche(resultat.Selection, resultat.Bilan.Fichiers, !arbre, resultat.Interrompue);
        });

    // The controls that follow the choices.
    for (QComboBox *c : {LesTypesdAppareils, TestFormat, TestNom, TestDate})
        connect(c, &QComboBox::currentIndexChanged, this, &TFen_SelectionAvancee::MettreAJourEtats);
    // Text typed in the editable list changes no index, so the index signal alone would leave the
    // camera buttons and the search buttons in their former state.
    connect(LesTypesdAppareils, &QComboBox::currentTextChanged, this,
            &TFen_SelectionAvancee::MettreAJourEtats);
    for (QRadioButton *r :
         {PasHauteur, HauteurSupEgal, PasLargeur, LargeurSupEgal, ChercheDansPhotos,
          ChercheDansRepertoire, ChecheRepertoireetSousRepertoires})
        connect(r, &QRadioButton::toggled, this, &TFen_SelectionAvancee::MettreAJourEtats);
    connect(RefNom, &QLineEdit::textChanged, this, &TFen_SelectionAvancee::MettreAJourEtats);
    // Nothing has been signalled yet, so the first enabled states have to be computed by hand.
    MettreAJourEtats();
}

TFen_SelectionAvancee::~TFen_SelectionAvancee() = default;

// Sets the default root of a tree search and remembers the folder that the panel names when the
// shown folder has no file. RestaurerReglages falls back on this text when no root is stored;
// called after it, this method replaces the restored root.
void TFen_SelectionAvancee::setRepertoire(const QString &dossier) {
    dossierAffiche_ = dossier;
    Repertoire->setText(dossier);
}

// Reads the controls without judging them. Reference values are copied even when their test is
// off, and it is the unset test that makes them inert. With HauteurSupEgal checked, "> ou ="
// chosen and 2000 entered, the result is TestHauteur = SuperieurEgal and RefHauteur = 2000.
TCriteresSelection TFen_SelectionAvancee::Criteres() const {
    TCriteresSelection c;
    const QString appareil = LesTypesdAppareils->currentText().trimmed();
    if (appareil != kPasDAppareil)
        c.Appareil = appareil;
    c.AutresAppareils = SelectParAutresAppareil->isChecked();
    // The radio button decides whether there is a test at all. While PasHauteur is checked the
    // optional stays empty, whatever operator the list shows.
    if (HauteurSupEgal->isChecked())
        c.TestHauteur = TestTaille(TestHauteur->currentIndex());
    c.RefHauteur = RefHauteur->value();
    if (LargeurSupEgal->isChecked())
        c.TestLargeur = TestTaille(TestLargeur->currentIndex());
    c.RefLargeur = RefLargeur->value();
    // The members TestFormat, TestNom and TestDate hide the enums of the same names inside this
    // class, hence the full qualification. A combo box without a current item gives -1, which max
    // turns into 0, that is Aucun.
    c.Format = vistarel::browser::TestFormat(std::max(0, this->TestFormat->currentIndex()));
    c.Nom = vistarel::browser::TestNom(std::max(0, this->TestNom->currentIndex()));
    c.RefNom = RefNom->text();
    c.SensibleCase = SensibleCase->isChecked();
    c.Date = vistarel::browser::TestDate(std::max(0, this->TestDate->currentIndex()));
    c.Date1 = Date1->date();
    c.Date2 = Date2->date();
    // An hour that cannot be read leaves its bound empty, as if it covered the whole day. This
    // method also runs while the user is still typing, so it reports nothing; Rechercher refuses
    // such an hour before it starts a search.
    std::optional<QTime> h;
    if (LireHeure(Heure1, h))
        c.Heure1 = h;
    h.reset();
    if (LireHeure(Heure2, h))
        c.Heure2 = h;
    return c;
}

// Tells three cases apart: an empty field gives true and no hour, a valid one true and the hour,
// anything else false and no hour. So "12:30:00" is read as half past twelve, while "25:00:00"
// fails. A caller must test the result before taking a missing hour for an empty field.
bool TFen_SelectionAvancee::LireHeure(const QLineEdit *champ, std::optional<QTime> &heure) const {
    heure.reset();
    if (HeureVide(champ))
        return true;
    QString texte = champ->text();
    texte.replace(QLatin1Char(' '), QLatin1Char('0')).replace(QLatin1Char('_'), QLatin1Char('0'));
    const QTime t = QTime::fromString(texte, QStringLiteral("HH:mm:ss"));
    if (!t.isValid())
        return false;
    heure = t;
    return true;
}

// Recomputes the enabled states from the current choices and changes no value, so it can be called
// at any time and as often as needed.
void TFen_SelectionAvancee::MettreAJourEtats() {
    const bool appareil = !Criteres().Appareil.isEmpty();
    SelectParAppareil->setEnabled(appareil);
    SelectParAutresAppareil->setEnabled(appareil);
    TestHauteur->setEnabled(HauteurSupEgal->isChecked());
    RefHauteur->setEnabled(HauteurSupEgal->isChecked());
    TestLargeur->setEnabled(LargeurSupEgal->isChecked());
    RefLargeur->setEnabled(LargeurSupEgal->isChecked());
    RefNom->setEnabled(TestNom->currentIndex() > 0);
    SensibleCase->setEnabled(TestNom->currentIndex() > 0);
    // For index 1 or 3 the first date and its hour are open, for 2 (ALaDate) the first date alone,
    // for 4 and 5 both dates with their hours, and for 0 nothing. Rechercher skips the check of a
    // disabled hour field, so these states also decide which hours are validated.
    const int date = TestDate->currentIndex();
    Date1->setEnabled(date > 0);
    Heure1->setEnabled(date > 0 && date != int(vistarel::browser::TestDate::ALaDate));
    Date2->setEnabled(date >= int(vistarel::browser::TestDate::AvantEtApres));
    Heure2->setEnabled(date >= int(vistarel::browser::TestDate::AvantEtApres));
    const bool arbre = ChecheRepertoireetSousRepertoires->isChecked();
    Repertoire->setEnabled(arbre);
    Bt_ChoisirRepertoire->setEnabled(arbre);
    // The search buttons are not inside a group box that Occupe disables, so a change of state
    // during a search would open them again without the test on enCours_.
    const bool critere = Criteres().AuMoinsUnCritere();
    Bt_Ajouter->setEnabled(critere && !enCours_);
    Bt_NouvelleListe->setEnabled(critere && !enCours_);
}

// Unlocking enables the groups and the buttons without distinction, so MettreAJourEtats has to
// come after it to close the search buttons again when no criterion is set. Controls disabled one
// by one inside a group keep that state in Qt when the group is enabled again.
void TFen_SelectionAvancee::Occupe(bool occupe) {
    for (QWidget *w : std::as_const(groupes_))
        w->setEnabled(!occupe);
    CopierElements->setEnabled(!occupe);
    if (!occupe)
        MettreAJourEtats();
}

// The size is adjusted first because the position is computed from it: in a window 900 wide, a
// panel 460 wide goes to x = 220. To be called again whenever the texts change the panel's size.
void TFen_SelectionAvancee::PlacerPanneau() {
    PanelRechercheEnCours->adjustSize();
    PanelRechercheEnCours->move((width() - PanelRechercheEnCours->width()) / 2,
                                (height() - PanelRechercheEnCours->height()) / 2);
}

// No layout moves the panel, so it is centred again here. While hidden it needs nothing, as
// Rechercher places it each time it is shown.
void TFen_SelectionAvancee::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    if (PanelRechercheEnCours->isVisible())
        PlacerPanneau();
}

// The checks come first, and each of them returns before any state has changed, so a refused
// search leaves the window and the marks as they were. After them the window is locked, and it
// stays so until the user dismisses the result.
void TFen_SelectionAvancee::Rechercher(bool nouvelleListe) {
    // A finished search whose result is still displayed also blocks a new one: the panel must
    // first be closed through Bt_InterrompreClick.
    if (enCours_ || attenteFermeture_)
        return;
    // Only enabled hours are checked. A wrong hour left in a field that the chosen date test does
    // not use must not prevent the search.
    for (QLineEdit *champ : {Heure1, Heure2}) {
        std::optional<QTime> h;
        if (champ->isEnabled() && !LireHeure(champ, h)) {
            AfficherMessage(this, QStringLiteral("L'heure « %1 » n'est pas une heure valide "
                                                 "(heures:minutes:secondes).")
                                      .arg(champ->text()));
            return;
        }
    }
    const TCriteresSelection criteres = Criteres();
    if (!criteres.AuMoinsUnCritere())
        return;
    // This test alone needs both hours or neither: with 12:00:00 for date 1 and nothing for date
    // 2, the message is shown and no search starts. The other tests accept a single hour.
    if (criteres.Date == vistarel::browser::TestDate::AvantEtApres &&
        HeureVide(Heure1) != HeureVide(Heure2)) {
        AfficherMessage(this, QStringLiteral("Les deux champs de choix des heures doivent "
                                             "renseignés ou vierges simultanément"));
        return;
    }
    if (ChecheRepertoireetSousRepertoires->isChecked() &&
        !vistarel::platform::PathInfo(Repertoire->text()).isDir()) {
        AfficherMessage(this, QStringLiteral("Le répertoire « %1 » n'existe pas.")
                                  .arg(vistarel::platform::DisplayPath(Repertoire->text())));
        return;
    }

    // Set before any search starts: the page search calls FinRecherche within this same method,
    // and FinRecherche reads nouvelleListe_.
    nouvelleListe_ = nouvelleListe;
    enCours_ = true;
    attenteFermeture_ = false;
    compteur_ = 0;
    Occupe(true);
    Label11->setText(QStringLiteral("Recherche en cours, veuillez patienter..."));
    Label12->clear();
    Lb_Dossier->setFileName(QString());
    Label13->clear();
    Label17->clear();
    Bt_Interrompre->setText(QStringLiteral("Interrompre la recherche"));
    PanelRechercheEnCours->show();
    PanelRechercheEnCours->raise();
    PlacerPanneau();

    // A new list is built aside: the marked list is replaced only once the search has ended.
    if (ChercheDansPhotos->isChecked()) {
        // The page is searched on the spot, without recherche_: its photos' facts come from
        // cible_, and the search is over when this method returns. It cannot be interrupted, hence
        // the last argument false.
        Label12->setText(QStringLiteral("Recherche dans la page."));
        QStringList selection;
        const QList<TFaitsPhoto> page = cible_.FaitsPage();
        for (const TFaitsPhoto &photo : page)
            if (PhotoSelectionnee(photo, criteres))
                selection << photo.Fichier;
        FinRecherche(selection, int(page.size()), true, false);
    } else if (ChercheDansRepertoire->isChecked()) {
        Label12->setText(QStringLiteral("Recherche dans le répertoire :"));
        // The folder's name is taken from its first file; with no file to look at, the folder
        // given to setRepertoire is shown instead.
        const QStringList fichiers = cible_.FichiersDossier();
        Lb_Dossier->setFileName(
            fichiers.isEmpty() ? dossierAffiche_
                               : vistarel::platform::PathInfo(fichiers.first()).absolutePath());
        // An empty root with a list of files stands for the shown folder; the tree search below
        // passes a root and an empty list. Both report back through progression and terminee.
        recherche_->Demarrer(QString(), fichiers, cible_.TypesAffiches(), criteres);
    } else {
        Label12->setText(QStringLiteral("Analyse des répertoires : "));
        recherche_->Demarrer(Repertoire->text(), {}, cible_.TypesAffiches(), criteres);
    }
}

// The common end of the three kinds of search. vus is the number of photos examined, tailles tells
// whether the marked bytes join the running total, interrompue whether the search was stopped
// early.
void TFen_SelectionAvancee::FinRecherche(const QStringList &selection, int vus, bool tailles,
                                         bool interrompue) {
    // With 12 photos found among 340 the label reads "12 Photos sélectionnées / 340"; when nothing
    // was examined the second part is left out.
    Label13->setText(QStringLiteral("%1 Photos sélectionnées").arg(selection.size()) +
                     (vus > 0 ? QStringLiteral(" / %1").arg(vus) : QString()));
    Label11->setText(QStringLiteral("Recherche Terminée"));
    // A new list replaces the marked list only when a whole search found photos; a stopped or
    // empty one leaves the marks as they were.
    bool marquer = true;
    // Applies to a new list only. When photos are added to the existing list, those found before
    // an interruption are still marked.
    if (nouvelleListe_ && (interrompue || selection.isEmpty())) {
        marquer = false;
        Label11->setText(interrompue ? QStringLiteral("Recherche interrompue : la liste des "
                                                      "photos marquées est conservée.")
                                     : QStringLiteral("Aucune photo trouvée : la liste des "
                                                      "photos marquées est conservée."));
    } else if (nouvelleListe_ && !cible_.ViderMarques()) {
        // The old marks could not be removed, so the new ones are not set either; otherwise the
        // two lists would be mixed.
        marquer = false;
        Label11->setText(QStringLiteral("La liste des photos marquées n'a pas pu être "
                                        "remplacée."));
    }
    if (marquer) {
        int marquees = 0;
        const std::int64_t octets = cible_.Marquer(selection, &marquees);
        // Only what this search marked counts in the running total, each file once.
        if (tailles)
            TailleTotaleSelection += octets;
    }
    // The button now changes its role. The panel stays up with the result and the window stays
    // locked until the user clicks it, which is what attenteFermeture_ records.
    Bt_Interrompre->setText(QStringLiteral("Fermer"));
    PlacerPanneau();
    enCours_ = false;
    attenteFermeture_ = true;
    // Sent last, when the flags already say that the search is over. It carries the number of
    // photos found, which can differ from the number marked: a new list that was interrupted marks
    // nothing, yet its count is sent.
    emit rechercheTerminee(int(selection.size()));
}

// One button, two roles: it stops the search while it runs, then closes the panel and unlocks the
// window.
void TFen_SelectionAvancee::Bt_InterrompreClick() {
    if (enCours_) {
        // The panel is left alone here. When recherche_ signals terminee, FinRecherche shows the
        // result and gives the button its second role.
        recherche_->Interrompre();
        return;
    }
    if (attenteFermeture_) {
        attenteFermeture_ = false;
        PanelRechercheEnCours->hide();
        Occupe(false);
    }
}

// The "Fermer" button, the menu entry, Escape and the title bar's close button all arrive here,
// the last two through QDialog. During a search the first call stops it, the next one after its
// end dismisses the result, and only another closes the window.
void TFen_SelectionAvancee::reject() {
    // Escape stops a running search; the window stays open to show where it stopped.
    if (enCours_) {
        recherche_->Interrompre();
        return;
    }
    if (attenteFermeture_) {
        Bt_InterrompreClick();
        return;
    }
    QDialog::reject();
}

// Copies a photo's facts into the reference fields without switching on the size, name or date
// tests, which the user still has to choose. The camera is the exception: selecting its name in
// the list is enough to set that criterion.
void TFen_SelectionAvancee::CopierElementsClick() {
    // An empty name is the sign that no photo has been copied yet.
    if (elements_.Nom.isEmpty()) {
        AfficherMessage(
            this, QStringLiteral("Vous n'avez copié aucun élément de base pour une recherche.\n"
                                 "Vous pouvez le faire par un click droit sur une vignette "
                                 "affichant une photos\ndans la fenêtre principale de cette "
                                 "application."));
        return;
    }
    if (!elements_.Appareil.isEmpty()) {
        // Adds the camera only when the list does not hold it yet, so copying the same photo twice
        // creates no repeat. The index is looked up again after the insertion.
        int index = LesTypesdAppareils->findText(elements_.Appareil);
        if (index < 0) {
            LesTypesdAppareils->addItem(elements_.Appareil);
            index = LesTypesdAppareils->findText(elements_.Appareil);
        }
        LesTypesdAppareils->setCurrentIndex(index);
    }
    // Without folder or extension: "DSC_0042.JPG" gives "DSC_0042". The cut is at the first dot,
    // so "IMG_12.edit.jpg" gives "IMG_12".
    RefNom->setText(NomPourRecherche(elements_.Nom));
    RefHauteur->setValue(elements_.H);
    RefLargeur->setValue(elements_.L);
    // The EXIF date "yyyy:MM:dd HH:mm:ss".
    const QDateTime date = DateDepuisTexteExif(elements_.Date);
    // "2021:07:14 09:05:00" sets Date1 to 14/07/2021 and Heure1 to 09:05:00. A missing or
    // unreadable date leaves both as they were; the second date and its hour are not touched in
    // either case.
    if (date.isValid()) {
        Date1->setDate(date.date());
        Heure1->setText(date.time().toString(QStringLiteral("HH:mm:ss")));
    }
    MettreAJourEtats();
}

// Brings back the reference values but not all the choices: the name and date tests and the radio
// buttons of the dimensions are not stored. A restored height operator therefore stays without
// effect until HauteurSupEgal is checked, whereas a restored format is a criterion at once.
void TFen_SelectionAvancee::RestaurerReglages(const vistarel::platform::FormStorage &s) {
    RefHauteur->setValue(s.readInt(kSection, QStringLiteral("RefHauteur_Value"), 0));
    RefLargeur->setValue(s.readInt(kSection, QStringLiteral("RefLargeur_Value"), 0));
    for (const auto &[cle, champ] :
         {std::pair{"Date1_Date", Date1}, std::pair{"Date2_Date", Date2}}) {
        // A missing or impossible date, such as 2024-02-30, is read as invalid and leaves the
        // field on the date it already shows.
        const QDate jour =
            QDate::fromString(s.readString(kSection, QLatin1String(cle)), Qt::ISODate);
        if (jour.isValid())
            champ->setDate(jour);
    }
    Heure1->setText(s.readString(kSection, QStringLiteral("Heure1_Text"), kHeureVide));
    Heure2->setText(s.readString(kSection, QStringLiteral("Heure2_Text"), kHeureVide));
    for (const auto &[cle, liste] : {std::pair{"TestFormat_ItemIndex", TestFormat},
                                     std::pair{"TestHauteur_ItemIndex", TestHauteur},
                                     std::pair{"TestLargeur_ItemIndex", TestLargeur}}) {
        // A stored index outside the list falls back to its first entry: with the ten formats, 12
        // or -1 gives 0, "no selection by format".
        const int i = s.readInt(kSection, QLatin1String(cle), 0);
        liste->setCurrentIndex(i >= 0 && i < liste->count() ? i : 0);
    }
    QStringList appareils = s.readStringList(kSection, QStringLiteral("LesTypesdAppareils_Items"));
    // The placeholder is taken out before sorting and put back by hand, so that it appears once
    // and in first place whatever the stored list holds.
    appareils.removeAll(kPasDAppareil);
    appareils.sort(Qt::CaseInsensitive);
    LesTypesdAppareils->clear();
    LesTypesdAppareils->addItem(kPasDAppareil);
    LesTypesdAppareils->addItems(appareils);
    LesTypesdAppareils->setCurrentIndex(0);
    RefNom->setText(s.readString(kSection, QStringLiteral("RefNom_Text")));
    // The current text is passed as the default, which keeps the folder given by an earlier
    // setRepertoire when none is stored.
    Repertoire->setText(
        s.readString(kSection, QStringLiteral("Repertoire_Text"), Repertoire->text()));
    // The three places exclude one another, so checking one unchecks the others. The tree wins
    // over the shown folder if both keys are true, and the page is taken when neither is.
    if (s.readBool(kSection, QStringLiteral("ChecheRepertoireetSousRepertoires_Checked"), false))
        ChecheRepertoireetSousRepertoires->setChecked(true);
    else if (s.readBool(kSection, QStringLiteral("ChercheDansRepertoire_Checked"), false))
        ChercheDansRepertoire->setChecked(true);
    else
        ChercheDansPhotos->setChecked(true);
    MettreAJourEtats();
}

// Keys and value formats must stay paired with those in RestaurerReglages; a key renamed on one
// side alone silently brings back the default.
void TFen_SelectionAvancee::EnregistrerReglages(vistarel::platform::FormStorage &s) const {
    s.writeInt(kSection, QStringLiteral("RefHauteur_Value"), RefHauteur->value());
    s.writeInt(kSection, QStringLiteral("RefLargeur_Value"), RefLargeur->value());
    // Written in ISO form, independent of the dd/MM/yyyy shown in the field, because the reading
    // side parses Qt::ISODate.
    s.writeString(kSection, QStringLiteral("Date1_Date"), Date1->date().toString(Qt::ISODate));
    s.writeString(kSection, QStringLiteral("Date2_Date"), Date2->date().toString(Qt::ISODate));
    // The text is stored as it stands, not as a parsed time, so an empty or unfinished hour can be
    // saved too.
    s.writeString(kSection, QStringLiteral("Heure1_Text"), Heure1->text());
    s.writeString(kSection, QStringLiteral("Heure2_Text"), Heure2->text());
    s.writeInt(kSection, QStringLiteral("TestFormat_ItemIndex"), TestFormat->currentIndex());
    s.writeInt(kSection, QStringLiteral("TestHauteur_ItemIndex"), TestHauteur->currentIndex());
    s.writeInt(kSection, QStringLiteral("TestLargeur_ItemIndex"), TestLargeur->currentIndex());
    QStringList appareils;
    // Starts at 1 to pass over the placeholder that RestaurerReglages and the "Raz" button put
    // first. Only the entries of the list are saved: the current choice is not, nor is a name
    // typed without being added to the list.
    for (int i = 1; i < LesTypesdAppareils->count(); ++i)
        appareils << LesTypesdAppareils->itemText(i);
    s.writeStringList(kSection, QStringLiteral("LesTypesdAppareils_Items"), appareils);
    s.writeString(kSection, QStringLiteral("RefNom_Text"), RefNom->text());
    s.writeString(kSection, QStringLiteral("Repertoire_Text"), Repertoire->text());
    s.writeBool(kSection, QStringLiteral("ChecheRepertoireetSousRepertoires_Checked"),
                ChecheRepertoireetSousRepertoires->isChecked());
    s.writeBool(kSection, QStringLiteral("ChercheDansPhotos_Checked"),
                ChercheDansPhotos->isChecked());
    s.writeBool(kSection, QStringLiteral("ChercheDansRepertoire_Checked"),
                ChercheDansRepertoire->isChecked());
}
