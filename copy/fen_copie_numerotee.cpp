/*
 * Dialog that copies photos with a number drawn in a chosen corner, with a live preview of that
 * number. The constructor builds the form, restores the saved choices, then connects the preview,
 * which is redrawn at each change. Starting a run takes a snapshot of the form, has it checked,
 * and hands it to a worker thread whose signals bring back the progress and the final account. The
 * worker pointer doubles as the "running" state: while it is set, a second start is ignored and
 * closing only asks for a stop. The form is saved when the dialog is destroyed.
 */
#include "copy/fen_copie_numerotee.h"

#include "copy/champ_dossier.h"
#include "platform/form_storage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

using vistarel::copie::TCoin;
using vistarel::copie::TOptionsNumerotation;
using vistarel::copie::TResultatNumerotation;
using vistarel::copie::TTravailNumerotation;

namespace {

// Restaurer and Enregistrer share this section and must use the same key names, or a saved choice
// is lost.
const QString kSection = QStringLiteral("Fen_CopieSpeciale");

struct Couleur {
    const char *nom;
    QColor valeur;
};
// The settings store a position in this table, not a colour: 2 means "Rouge". Inserting or
// reordering entries changes what saved settings mean; adding at the end does not.
const Couleur kCouleurs[] = {
    {"Noir", Qt::black},
    {"Blanc", Qt::white},
    {"Rouge", Qt::red},
    {"Jaune", Qt::yellow},
    {"Vert", QColor(0, 160, 0)},
    {"Bleu", Qt::blue},
    {"Orange", QColor(255, 140, 0)},
    {"Gris", Qt::gray},
};

} // namespace

TFen_CopieSpeciale::TFen_CopieSpeciale(vistarel::copie::TContexteCopie contexte,
                                       QStringList fichiers, QWidget *parent)
    : QDialog(parent), contexte_(std::move(contexte)), fichiers_(std::move(fichiers)) {
    setObjectName(QStringLiteral("Fen_CopieSpeciale"));
    setWindowTitle(QStringLiteral("Copie avec numérotation des photos"));
    auto *colonne = new QVBoxLayout(this);

    auto *gCoin = new QGroupBox(QStringLiteral(" Position du numéro : "), this);
    auto *grilleCoin = new QGridLayout(gCoin);
    // The common parent makes the four buttons exclusive: Qt unchecks the others when one is
    // checked, which Restaurer relies on.
    const auto radio = [&](QRadioButton *&r, const char *nom, const QString &texte) {
        r = new QRadioButton(texte, gCoin);
        r->setObjectName(QString::fromLatin1(nom));
    };
    radio(HG, "HG", QStringLiteral("En haut à gauche"));
    radio(HD, "HD", QStringLiteral("En haut à droite"));
    radio(BG, "BG", QStringLiteral("En bas à gauche"));
    radio(BD, "BD", QStringLiteral("En bas à droite"));
    auto *apercu = new QFrame(gCoin);
    apercu->setObjectName(QStringLiteral("Apercu"));
    apercu->setMinimumSize(200, 130);
    // The #Apercu selector limits the gradient to the frame; a bare rule would be inherited by the
    // labels inside it.
    apercu->setStyleSheet(QStringLiteral("#Apercu { background: qlineargradient(x1:0, y1:0, x2:1, "
                                         "y2:1, stop:0 #7fa7c9, stop:1 #3d6b4f); }"));
    auto *grilleApercu = new QGridLayout(apercu);
    // The "1" only fills the label until ActualiserApercu puts the real number, font and colour
    // there.
    const auto etiquette = [&](QLabel *&l, const char *nom, Qt::Alignment a) {
        l = new QLabel(QStringLiteral("1"), apercu);
        l->setObjectName(QString::fromLatin1(nom));
        l->setAlignment(a);
    };
    etiquette(LHG, "LHG", Qt::AlignLeft | Qt::AlignTop);
    etiquette(LHD, "LHD", Qt::AlignRight | Qt::AlignTop);
    etiquette(LBG, "LBG", Qt::AlignLeft | Qt::AlignBottom);
    etiquette(LBD, "LBD", Qt::AlignRight | Qt::AlignBottom);
    grilleApercu->addWidget(LHG, 0, 0);
    grilleApercu->addWidget(LHD, 0, 1);
    grilleApercu->addWidget(LBG, 1, 0);
    grilleApercu->addWidget(LBD, 1, 1);
    grilleCoin->addWidget(HG, 0, 0);
    grilleCoin->addWidget(HD, 0, 2);
    // The preview spans the three columns, with the buttons of the left and right corners in
    // columns 0 and 2, above and below it.
    grilleCoin->addWidget(apercu, 1, 0, 1, 3);
    grilleCoin->addWidget(BG, 2, 0);
    grilleCoin->addWidget(BD, 2, 2);
    colonne->addWidget(gCoin);

    auto *gNumero = new QGroupBox(QStringLiteral(" Numéro : "), this);
    auto *grilleNumero = new QGridLayout(gNumero);
    grilleNumero->addWidget(new QLabel(QStringLiteral("Valeur de départ : "), gNumero), 0, 0);
    IndiceDepart = new QSpinBox(gNumero);
    IndiceDepart->setObjectName(QStringLiteral("IndiceDepart"));
    IndiceDepart->setRange(1, 100000);
    grilleNumero->addWidget(IndiceDepart, 0, 1);
    grilleNumero->addWidget(new QLabel(QStringLiteral("Police : "), gNumero), 1, 0);
    FontComboBox1 = new QFontComboBox(gNumero);
    FontComboBox1->setObjectName(QStringLiteral("FontComboBox1"));
    FontComboBox1->setFontFilters(QFontComboBox::ScalableFonts);
    // The font used when none was saved; Restaurer replaces it otherwise.
    FontComboBox1->setCurrentFont(QFont(QStringLiteral("Arial")));
    grilleNumero->addWidget(FontComboBox1, 1, 1);
    grilleNumero->addWidget(new QLabel(QStringLiteral("Couleur : "), gNumero), 2, 0);
    ColorComboBox1 = new QComboBox(gNumero);
    ColorComboBox1->setObjectName(QStringLiteral("ColorComboBox1"));
    for (const Couleur &c : kCouleurs) {
        QPixmap pastille(14, 14);
        pastille.fill(c.valeur);
        // The colour travels as the item's data, where Options and ActualiserApercu read it; the
        // text is only for display.
        ColorComboBox1->addItem(QIcon(pastille), QString::fromUtf8(c.nom), c.valeur);
    }
    grilleNumero->addWidget(ColorComboBox1, 2, 1);
    Exemple = new QLabel(QStringLiteral("0123456789"), gNumero);
    Exemple->setObjectName(QStringLiteral("Exemple"));
    grilleNumero->addWidget(Exemple, 3, 0, 1, 2);
    colonne->addWidget(gNumero);

    auto *gDestination = new QGroupBox(QStringLiteral(" Destination : "), this);
    auto *colDest = new QVBoxLayout(gDestination);
    RepertoireDestination = new TChampDossier(
        QStringLiteral("Répertoire de destination des photos numérotées"), gDestination);
    RepertoireDestination->setObjectName(QStringLiteral("RepertoireDestination"));
    RepertoireDestination->setSaisieAutorisee(false);
    colDest->addWidget(RepertoireDestination);
    AjouterSuffixe =
        new QCheckBox(QStringLiteral("Rajouter un suffixe au nom des fichiers"), gDestination);
    AjouterSuffixe->setObjectName(QStringLiteral("AjouterSuffixe"));
    colDest->addWidget(AjouterSuffixe);
    colDest->addWidget(
        new QLabel(QStringLiteral("(Image 25.jpg est renommé en Image25_N.jpg)"), gDestination));
    colonne->addWidget(gDestination);
    // The groups locked during a run. The progress group is left out, as it must stay readable
    // then.
    groupes_ = {gCoin, gNumero, gDestination};

    GroupeTraitement = new QGroupBox(QStringLiteral(" Traitement en cours... "), this);
    GroupeTraitement->setObjectName(QStringLiteral("GroupeTraitement"));
    auto *colTraitement = new QVBoxLayout(GroupeTraitement);
    Lb_Infos = new QLabel(GroupeTraitement);
    Lb_Infos->setObjectName(QStringLiteral("Lb_Infos"));
    Lb_Infos->setWordWrap(true);
    colTraitement->addWidget(Lb_Infos);
    colTraitement->addWidget(new QLabel(
        QStringLiteral("Échap pour interrompre le traitement en cours."), GroupeTraitement));
    GroupeTraitement->hide();
    colonne->addWidget(GroupeTraitement);

    auto *boutons = new QHBoxLayout;
    Bt_Lancer = new QPushButton(QStringLiteral("Lancer"), this);
    Bt_Lancer->setObjectName(QStringLiteral("Bt_Lancer"));
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    boutons->addStretch();
    boutons->addWidget(Bt_Lancer);
    boutons->addWidget(Bt_Fermer);
    colonne->addLayout(boutons);

    // The default corner, set before restoring: Restaurer looks only for the three others and
    // leaves this one when none of them was saved.
    HG->setChecked(true);
    Restaurer();
    // Connected after Restaurer, so that restoring does not redraw the preview once per field; the
    // single call at the end does it. Changing corner toggles two buttons and so redraws twice,
    // which is harmless since the redraw starts from the current state.
    for (QRadioButton *r : {HG, HD, BG, BD})
        connect(r, &QRadioButton::toggled, this, [this] { ActualiserApercu(); });
    connect(IndiceDepart, &QSpinBox::valueChanged, this, [this] { ActualiserApercu(); });
    connect(FontComboBox1, &QFontComboBox::currentFontChanged, this,
            [this] { ActualiserApercu(); });
    connect(ColorComboBox1, &QComboBox::currentIndexChanged, this, [this] { ActualiserApercu(); });
    connect(Bt_Lancer, &QPushButton::clicked, this, &TFen_CopieSpeciale::Lancer);
    // Goes through reject like Escape, so both obey the same rule during a run.
    connect(Bt_Fermer, &QPushButton::clicked, this, &TFen_CopieSpeciale::reject);
    ActualiserApercu();
}

// The worker is a child of this dialog and must have ended before the children are destroyed,
// hence the wait. Saving still works here because the widgets live until the base class
// destructor; the storage must also outlive the dialog.
TFen_CopieSpeciale::~TFen_CopieSpeciale() {
    if (travail_) {
        travail_->Arreter();
        travail_->wait();
    }
    Enregistrer();
}

// A copy of the form's state: the worker gets this snapshot and never reads the widgets. The list
// of files and the RAW settings come from the constructor's arguments, not from the form.
TOptionsNumerotation TFen_CopieSpeciale::Options() const {
    TOptionsNumerotation o;
    o.Fichiers = fichiers_;
    o.Dossier = RepertoireDestination->text();
    o.IndiceDepart = IndiceDepart->value();
    // Top left is the fallback as well as a choice, so its button needs no test.
    o.Coin = HD->isChecked()   ? TCoin::HautDroite
             : BG->isChecked() ? TCoin::BasGauche
             : BD->isChecked() ? TCoin::BasDroite
                               : TCoin::HautGauche;
    // Only the family is passed on; the size seen in the preview is not part of the options.
    o.Police = FontComboBox1->currentFont().family();
    o.Couleur = ColorComboBox1->currentData().value<QColor>();
    o.AjouterSuffixe = AjouterSuffixe->isChecked();
    o.TraiterRAW = contexte_.TraiterRAW;
    o.RawExtensions = contexte_.RawExtensions;
    return o;
}

void TFen_CopieSpeciale::ActualiserApercu() {
    // All four labels get the same number, font and colour, and only the one of the checked corner
    // is shown, so changing corner needs no other update.
    const QString numero = QString::number(IndiceDepart->value());
    QFont fonte = FontComboBox1->currentFont();
    fonte.setPointSize(14);
    const QColor couleur = ColorComboBox1->currentData().value<QColor>();
    // QColor::name gives the #rrggbb form a style sheet accepts: the table's green (0, 160, 0)
    // becomes "color: #00a000;".
    const QString style = QStringLiteral("color: %1;").arg(couleur.name());
    const QList<QPair<QLabel *, QRadioButton *>> coins{{LHG, HG}, {LHD, HD}, {LBG, BG}, {LBD, BD}};
    for (const auto &[etiquette, bouton] : coins) {
        etiquette->setText(numero);
        etiquette->setFont(fonte);
        etiquette->setStyleSheet(style);
        etiquette->setVisible(bouton->isChecked());
    }
    // The sample line takes the font but not the colour.
    Exemple->setFont(fonte);
}

void TFen_CopieSpeciale::Lancer() {
    // Guards against a second start while a worker exists, and against a run with nothing to copy.
    if (travail_ || fichiers_.isEmpty())
        return;
    const TOptionsNumerotation options = Options();
    // Checked before anything is locked: a refusal shows its reason and leaves the form as it was,
    // ready to be corrected.
    const QString refus = TTravailNumerotation::Refus(options);
    if (!refus.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Vistarel"), refus);
        return;
    }
    for (QGroupBox *g : groupes_)
        g->setEnabled(false);
    Bt_Lancer->setEnabled(false);
    GroupeTraitement->show();
    Lb_Infos->clear();
    travail_ = new TTravailNumerotation(options, this);
    // The dialog is the receiver, so the label is changed on the dialog's thread, as widgets
    // require, and the connection ends with the dialog.
    connect(travail_, &TTravailNumerotation::Progression, this, [this](int, const QString &nom) {
        Lb_Infos->setText(QStringLiteral("Copie de : ") + nom);
    });
    // Connected before the start, otherwise a very short run could end unheard and leave the form
    // locked.
    connect(travail_, &TTravailNumerotation::Fin, this, &TFen_CopieSpeciale::Fin);
    travail_->start();
}

void TFen_CopieSpeciale::Fin(const TResultatNumerotation &r) {
    resultat_ = r;
    // The end may be announced while the thread is still returning from its work, so it is waited
    // for before being deleted. Clearing the pointer is what allows a new start and lets reject
    // close the window again.
    if (travail_) {
        travail_->wait();
        travail_->deleteLater();
        travail_ = nullptr;
    }
    for (QGroupBox *g : groupes_)
        g->setEnabled(true);
    Bt_Lancer->setEnabled(true);
    GroupeTraitement->hide();
    // The sentence grows only by the parts that apply: 12 written and 1 failed give "12 photo(s)
    // numérotée(s), 1 en échec."
    QString texte = QStringLiteral("%1 photo(s) numérotée(s)").arg(r.Ecrits.size());
    if (!r.Ignores.isEmpty())
        texte += QStringLiteral(", %1 fichier(s) ignoré(s) (seules les photos .JPG sont "
                                "numérotées)")
                     .arg(r.Ignores.size());
    if (!r.Echecs.isEmpty())
        texte += QStringLiteral(", %1 en échec").arg(r.Echecs.size());
    if (r.Arrete)
        texte += QStringLiteral(" ; traitement interrompu, %1 photo(s) non traitée(s)")
                     .arg(r.NonTraites.size());
    texte += QLatin1Char('.');
    // One line per failure, its key then its reason, followed by the remarks. Remarks alone add
    // details but do not turn the account into a warning.
    QStringList details;
    for (auto it = r.Echecs.cbegin(); it != r.Echecs.cend(); ++it)
        details << it.key() + QStringLiteral(" : ") + it.value();
    details << r.Remarques;
    QMessageBox m(r.Echecs.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                  QStringLiteral("Vistarel"), texte, QMessageBox::Ok, this);
    if (!details.isEmpty())
        m.setDetailedText(details.join(QLatin1Char('\n')));
    m.setObjectName(QStringLiteral("BilanNumerotation"));
    // Emitted before the message box, because exec blocks here until the user closes it and
    // listeners should not wait for that.
    emit Termine();
    // With the "sansBilan" property set on the dialog, no modal box opens; the result is still
    // kept and the signal still sent.
    if (!property("sansBilan").toBool())
        m.exec();
}

void TFen_CopieSpeciale::reject() {
    // Escape and "Fermer" stop a running copy before the next photo; the window stays.
    if (travail_) {
        // Only a request: the worker is still alive on return, and Fin unlocks the form once it
        // has ended. Closing the window then takes another press.
        travail_->Arreter();
        Lb_Infos->setText(QStringLiteral("Interruption en cours..."));
        return;
    }
    QDialog::reject();
}

void TFen_CopieSpeciale::Restaurer() {
    // Without a storage the constructor's defaults stand, and Enregistrer likewise writes nothing.
    auto *s = contexte_.Stockage;
    if (!s)
        return;
    // At most one corner is applied, in this order, even if the settings hold several as true.
    if (s->readBool(kSection, QStringLiteral("HD_Checked"), false))
        HD->setChecked(true);
    else if (s->readBool(kSection, QStringLiteral("BG_Checked"), false))
        BG->setChecked(true);
    else if (s->readBool(kSection, QStringLiteral("BD_Checked"), false))
        BD->setChecked(true);
    // The spin box brings an out-of-range value back within 1 to 100000.
    IndiceDepart->setValue(s->readInt(kSection, QStringLiteral("IndiceDepart_Value"), 1));
    // A saved position may not fit the table: with 8 colours, 12 becomes 7 and -1 becomes 0, so a
    // colour is always selected and its data is valid.
    ColorComboBox1->setCurrentIndex(
        std::clamp(s->readInt(kSection, QStringLiteral("ColorComboBox1_ItemIndex"), 0), 0,
                   ColorComboBox1->count() - 1));
    RepertoireDestination->setText(
        s->readString(kSection, QStringLiteral("RepertoireDestination_Text")));
    AjouterSuffixe->setChecked(
        s->readBool(kSection, QStringLiteral("AjouterSuffixe_Checked"), false));
    // An empty name would ask for an unspecified font, so the default is kept instead.
    const QString police = s->readString(kSection, QStringLiteral("FontComboBox1_Text"));
    if (!police.isEmpty())
        FontComboBox1->setCurrentFont(QFont(police));
}

void TFen_CopieSpeciale::Enregistrer() {
    auto *s = contexte_.Stockage;
    if (!s)
        return;
    // Automatic flushing is suspended so that the nine values go out in one flush rather than
    // possibly one per write. The storage is shared with the context that supplied it, so its
    // earlier setting is put back at the end.
    const bool automatique = s->autoFlush();
    s->setAutoFlush(false);
    s->writeBool(kSection, QStringLiteral("HG_Checked"), HG->isChecked());
    s->writeBool(kSection, QStringLiteral("HD_Checked"), HD->isChecked());
    s->writeBool(kSection, QStringLiteral("BG_Checked"), BG->isChecked());
    s->writeBool(kSection, QStringLiteral("BD_Checked"), BD->isChecked());
    s->writeInt(kSection, QStringLiteral("IndiceDepart_Value"), IndiceDepart->value());
    // The position in the colour table, which Restaurer limits to the table's size when reading it
    // back.
    s->writeInt(kSection, QStringLiteral("ColorComboBox1_ItemIndex"),
                ColorComboBox1->currentIndex());
    s->writeString(kSection, QStringLiteral("RepertoireDestination_Text"),
                   RepertoireDestination->text());
    s->writeBool(kSection, QStringLiteral("AjouterSuffixe_Checked"), AjouterSuffixe->isChecked());
    s->writeString(kSection, QStringLiteral("FontComboBox1_Text"),
                   FontComboBox1->currentFont().family());
    s->flush();
    s->setAutoFlush(automatique);
}
