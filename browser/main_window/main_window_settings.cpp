// The main window's stored settings: its placement and the control properties kept in the
// section "Fen_VisuApercus" of "VistarelV6.ini", one key per property ("Control_Property"),
// so that the file written by the Windows program reads here and ours reads there.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/styles.h"
#include "browser/preferences/grille_appli_contenu.h"
#include "platform/form_storage.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>

#include <functional>
#include <vector>

using vistarel::platform::WindowPlacement;
using vistarel::platform::WindowStorage;

namespace {

// Carries the main window's state to and from one storage section. Coche, Texte and LignesMemo
// each bind a control to its key, a reader and a writer, so restoring and saving cannot disagree
// on the key; the remaining values are named by hand in RestaurerProprietes and
// EnregistrerProprietes, where both sides must be changed together. The application grid travels
// as a table of strings through LireGrille and EcrireGrille, which the column migration uses as
// well.
constexpr int kLargeurMinPanel1 = 185;

QStringList Lignes(const QPlainTextEdit *memo) {
    // Splitting an empty text gives one empty string, not an empty list, hence the test that
    // follows.
    QStringList lignes = memo->toPlainText().split(QLatin1Char('\n'));
    // A memo's text ends without a line break; an empty memo has no line.
    if (lignes.size() == 1 && lignes.first().isEmpty())
        return {};
    return lignes;
}

// Gives the header plus one list per row, each as long as the grid has columns: 2 rows of 4
// columns make 3 lists of 4. A cell without an item becomes an empty string, so later cells keep
// their column.
TableauCellules LireGrille(const QTableWidget *grille) {
    TableauCellules lignes;
    QStringList entete;
    for (int c = 0; c < grille->columnCount(); ++c) {
        const QTableWidgetItem *item = grille->horizontalHeaderItem(c);
        entete << (item ? item->text() : QString());
    }
    lignes << entete;
    for (int r = 0; r < grille->rowCount(); ++r) {
        QStringList ligne;
        for (int c = 0; c < grille->columnCount(); ++c) {
            const QTableWidgetItem *item = grille->item(r, c);
            ligne << (item ? item->text() : QString());
        }
        lignes << ligne;
    }
    return lignes;
}

// Row 0 of the stored table is the header.
void EcrireGrille(QTableWidget *grille, const TableauCellules &lignes) {
    // A table without even a header leaves the grid as it is.
    if (lignes.isEmpty())
        return;
    // clear() removes items and headers but keeps the dimensions, so both counts are set
    // afterwards. The header's length decides the columns: longer rows are cut, and shorter ones
    // leave cells without an item, which LireGrille reads as empty. The grid owns the new items.
    grille->clear();
    grille->setColumnCount(int(lignes.first().size()));
    grille->setHorizontalHeaderLabels(lignes.first());
    grille->setRowCount(int(lignes.size()) - 1);
    for (int r = 1; r < lignes.size(); ++r)
        for (int c = 0; c < lignes[r].size() && c < grille->columnCount(); ++c)
            grille->setItem(r - 1, c, new QTableWidgetItem(lignes[r][c]));
}

// Both functions capture a raw pointer to the control, so a Propriete is valid only while that
// control lives.
struct Propriete {
    QString cle;
    std::function<void(const WindowStorage &)> lire;
    std::function<void(WindowStorage &)> ecrire;
};

// The key comes from the objectName, so renaming the control in the form loses its stored value.
// The current state serves as the default when reading, so a missing key changes nothing.
Propriete Coche(QCheckBox *caseACocher) {
    const QString cle = caseACocher->objectName() + QStringLiteral("_Checked");
    return {cle,
            [=](const WindowStorage &s) {
                caseACocher->setChecked(s.readBool(cle, caseACocher->isChecked()));
            },
            [=](WindowStorage &s) { s.writeBool(cle, caseACocher->isChecked()); }};
}

Propriete Texte(QLineEdit *edition) {
    const QString cle = edition->objectName() + QStringLiteral("_Text");
    return {cle,
            [=](const WindowStorage &s) { edition->setText(s.readString(cle, edition->text())); },
            [=](WindowStorage &s) { s.writeString(cle, edition->text()); }};
}

// The memo is stored as a list of lines and joined again on reading; its present lines are the
// default.
Propriete LignesMemo(QPlainTextEdit *memo) {
    const QString cle = memo->objectName() + QStringLiteral("_Lines");
    return {cle,
            [=](const WindowStorage &s) {
                memo->setPlainText(s.readStringList(cle, Lignes(memo)).join(QLatin1Char('\n')));
            },
            [=](WindowStorage &s) { s.writeStringList(cle, Lignes(memo)); }};
}

// The check boxes whose Checked state is kept.
QList<QCheckBox *> CasesStockees(const TFen_VisuApercus &f) {
    // Restoring and saving both walk this list, so a box added here is handled in both directions.
    return {f.AfficheApercuVideo,
            f.DemarreDansCeRepertoire,
            f.TraiterRAW,
            f.AfficherInfos,
            f.AfficheRepertoireDestination,
            f.EnregistrerLog,
            f.AfficherFinRepertoire,
            f.AfficherFichiersVideos,
            f.UtiliserProfilICC,
            f.EffacerCorbeille,
            f.VerifierCopieFichiers,
            f.QuartResolutionFixe,
            f.PasVignetteSiPasExif,
            f.EnregistrerPIV,
            f.AutorefreshShellTreeView,
            f.EnregistrerLogThreadCopieAvancee};
}

} // namespace

void TFen_VisuApercus::RestaurerProprietes() {
    WindowStorage s = stockage_->window(objectName());
    if (const auto placement = s.readPlacement()) {
        // A place on a screen that is no longer there (a second monitor, another machine)
        // would leave the window out of sight: keep the size only.
        bool visible = false;
        // Any overlap with one screen's available area is enough, even if most of the window lies
        // outside.
        for (const QScreen *ecran : QGuiApplication::screens())
            visible = visible || ecran->availableGeometry().intersects(placement->geometry);
        if (visible)
            setGeometry(placement->geometry);
        else
            resize(placement->geometry.size());
        // Set after the geometry, so that leaving the maximized state returns to the stored place.
        if (placement->maximized)
            setWindowState(windowState() | Qt::WindowMaximized);
    }

    // A missing or narrower stored width becomes the minimum: 120 gives 185.
    largeurPanel1_ =
        std::max(kLargeurMinPanel1, s.readInt(QStringLiteral("Panel1_Width"), kLargeurMinPanel1));
    // The other pane gets what is left, but at least 400: a window 1200 wide with a panel of 185
    // gives 185 and 1015.
    SeparateurPanel1->setSizes({largeurPanel1_, std::max(width() - largeurPanel1_, 400)});

    // A stored number is accepted only if a button has it as its id; otherwise the checked button
    // and TailleDesApercus both stay, so the two do not drift apart.
    const int taille = s.readInt(QStringLiteral("TailleVignettes_ItemIndex"), TailleDesApercus);
    if (QAbstractButton *b = GroupeTailleVignettes->button(taille)) {
        b->setChecked(true);
        TailleDesApercus = taille;
    }

    const int duree = s.readInt(QStringLiteral("DureeDioparama_Value"), DureeDioparama->value());
    DureeDioparama->setValue(duree); // the spin box keeps it within 2..15

    const int style = s.readInt(QStringLiteral("ListeStyles_ItemIndex"), -1);
    // Without a stored choice the box shows the style the program opened with.
    ListeStyles->setCurrentIndex(style >= 0 && style < ListeStyles->count()
                                     ? style
                                     : ListeStyles->findText(StyleApplique()));

    // Content that cannot be decoded leaves the grid as it stands. The content goes first, because
    // it sets the columns that the widths below are applied to.
    if (const auto contenu =
            DecoderContenuGrille(s.readString(QStringLiteral("GrilleAppliTraitement_LeContenu"))))
        EcrireGrille(GrilleAppliTraitement, *contenu);
    // The stored count includes the header row, so 5 means 4 grid rows. The default 0 falls
    // outside the accepted range and keeps the present count, and the upper bound keeps a damaged
    // value from creating a huge grid.
    const int lignes = s.readInt(QStringLiteral("GrilleAppliTraitement_RowCount"), 0);
    if (lignes >= 1 && lignes <= 256)
        GrilleAppliTraitement->setRowCount(lignes - 1);
    const QList<int> largeurs =
        DecoderLargeurs(s.readString(QStringLiteral("GrilleAppliTraitement_LargeursColonnes")));
    for (int c = 0; c < largeurs.size() && c < GrilleAppliTraitement->columnCount(); ++c)
        GrilleAppliTraitement->setColumnWidth(c, largeurs[c]);

    const QStringList favoris = s.readStringList(QStringLiteral("LesFavorits_Items"));
    LesFavorits->clear();
    LesFavorits->addItems(favoris);
    // Read after the items are in, since the index is checked against their count; one out of
    // range selects nothing.
    const int favori = s.readInt(QStringLiteral("LesFavorits_ItemIndex"), -1);
    LesFavorits->setCurrentIndex(favori >= 0 && favori < LesFavorits->count() ? favori : -1);

    const bool aide = s.readBool(QStringLiteral("Afficherlaideenversionimprimablepdf1_Checked"),
                                 Afficherlaideenversionimprimablepdf1->isChecked());
    Afficherlaideenversionimprimablepdf1->setChecked(aide);

    for (QCheckBox *c : CasesStockees(*this))
        Coche(c).lire(s);
    for (QLineEdit *e : {RepertoireDemarrage, RepertoirePhotoBox})
        Texte(e).lire(s);
    for (QPlainTextEdit *m : {TypePhotosAAfficher, TypeVideosAAfficher, RawExtensions})
        LignesMemo(m).lire(s);
}

void TFen_VisuApercus::EnregistrerProprietes() {
    vistarel::platform::FormStorage &stockage = *stockage_;
    // The caller's setting is remembered here and put back at the end, after the explicit flush
    // that writes the grouped changes.
    const bool automatique = stockage.autoFlush();
    // One write of the file for the whole set.
    stockage.setAutoFlush(false);
    WindowStorage s = stockage.window(objectName());

    const bool maximise = isMaximized();
    // While the window is maximized, geometry() is the maximized rectangle; normalGeometry() is
    // the one to return to.
    const QRect place = maximise ? normalGeometry() : geometry();
    // Without a valid rectangle no placement is written here.
    if (place.isValid())
        s.writePlacement(WindowPlacement{place, maximise});

    for (QCheckBox *c : CasesStockees(*this))
        Coche(c).ecrire(s);
    for (QLineEdit *e : {RepertoireDemarrage, RepertoirePhotoBox})
        Texte(e).ecrire(s);
    for (QPlainTextEdit *m : {TypePhotosAAfficher, TypeVideosAAfficher, RawExtensions})
        LignesMemo(m).ecrire(s);

    // The width comes from largeurPanel1_, not from the splitter, and the minimum is applied again
    // as on reading.
    s.writeInt(QStringLiteral("Panel1_Width"), std::max(kLargeurMinPanel1, largeurPanel1_));
    // checkedId() is -1 when no button is checked; on reading, an id without a button is ignored.
    s.writeInt(QStringLiteral("TailleVignettes_ItemIndex"), GroupeTailleVignettes->checkedId());
    s.writeInt(QStringLiteral("DureeDioparama_Value"), DureeDioparama->value());
    s.writeInt(QStringLiteral("ListeStyles_ItemIndex"), ListeStyles->currentIndex());
    s.writeString(QStringLiteral("GrilleAppliTraitement_LeContenu"),
                  EncoderContenuGrille(LireGrille(GrilleAppliTraitement)));
    // One is added for the header, the reverse of the subtraction on reading: 4 grid rows are
    // stored as 5.
    s.writeInt(QStringLiteral("GrilleAppliTraitement_RowCount"),
               GrilleAppliTraitement->rowCount() + 1);
    QList<int> largeurs;
    for (int c = 0; c < GrilleAppliTraitement->columnCount(); ++c)
        largeurs << GrilleAppliTraitement->columnWidth(c);
    s.writeString(QStringLiteral("GrilleAppliTraitement_LargeursColonnes"),
                  EncoderLargeurs(largeurs));
    QStringList favoris;
    for (int i = 0; i < LesFavorits->count(); ++i)
        favoris << LesFavorits->itemText(i);
    s.writeStringList(QStringLiteral("LesFavorits_Items"), favoris);
    s.writeInt(QStringLiteral("LesFavorits_ItemIndex"), LesFavorits->currentIndex());
    s.writeBool(QStringLiteral("Afficherlaideenversionimprimablepdf1_Checked"),
                Afficherlaideenversionimprimablepdf1->isChecked());

    stockage.flush();
    stockage.setAutoFlush(automatique);
}

// The grid is rewritten only if the migration changed something, since EcrireGrille replaces every
// item. The widths are computed in either case, so with four columns or more they override
// restored ones; a caller that wants the stored widths must apply them after this.
void TFen_VisuApercus::MigrerGrilleAppli() {
    const TableauCellules avant = LireGrille(GrilleAppliTraitement);
    const TableauCellules apres = MigrerColonnesGrille(avant);
    if (apres != avant)
        EcrireGrille(GrilleAppliTraitement, apres);
    DefinirLargeursColonnes();
}

void TFen_VisuApercus::DefinirLargeursColonnes() {
    QTableWidget *grille = GrilleAppliTraitement;
    // Columns 0 to 3 are addressed by number below: name, flag, path, flag.
    if (grille->columnCount() < 4)
        return;
    // Every header and value whole: the flag columns are 32 pixels wide unless their header
    // needs more, the name as wide as the longest name, the path takes the rest.
    const auto entiere = [grille](int c) {
        // The cast is needed because QTableView declares sizeHintForColumn protected, while the
        // base class has it public.
        return std::max(grille->horizontalHeader()->sectionSizeHint(c),
                        static_cast<const QAbstractItemView *>(grille)->sizeHintForColumn(c));
    };
    const int nom = entiere(0), protege = std::max(32, entiere(1)), raw = std::max(32, entiere(3));
    grille->setColumnWidth(0, nom);
    grille->setColumnWidth(1, protege);
    grille->setColumnWidth(3, raw);
    // Before the window is first laid out the table has no real width yet.
    const int largeur = grille->isVisible()
                            ? grille->viewport()->width()
                            : std::max(grille->width(), 640) - 2 * grille->frameWidth();
    // The path column is computed last because it depends on the other three. With 800 pixels
    // available, a name of 150 and flags of 60 and 32, it gets 558. It never goes below its own
    // content or 120 pixels, so in a narrow grid the columns together can exceed the visible
    // width. For a hidden grid the available width starts from at least 640, less the two frame
    // edges.
    grille->setColumnWidth(2, std::max({largeur - nom - protege - raw, entiere(2), 120}));
}
