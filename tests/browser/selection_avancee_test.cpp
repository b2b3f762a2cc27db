// The advanced selection: its criteria over a generated folder tree (with a link back to a
// parent and a second path to the same files) against the facts exiftool reads, through the
// probe; and its window driven as a user would.
#include "app/utilitaires.h"
#include "browser/marking/criteres_selection.h"
#include "browser/marking/fen_selection_avancee.h"
#include "browser/marking/recherche_selection.h"
#include "browser/thumbnails/file_name_label.h"
#include "platform/file_names.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;

// Decodes the path as UTF-8, which suits the plain names used here; the Latin-1 folder test needs
// another conversion.
QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

// The fatal assertion leaves only this function: the caller goes on, but the test is marked failed
// with the tool's error text.
void Executer(const std::vector<std::string> &argv) {
    const auto r = RunCommand(argv);
    ASSERT_EQ(r.exitCode, 0) << argv.front() << ": " << r.err;
}

struct Photo {
    std::string chemin; // under the root
    int largeur, hauteur;
    std::string modele, date; // empty: none
};

// The tree: photos of two cameras and several sizes, a PNG without EXIF dated by its file
// time, a hidden folder, a link back to the root and a second path to a folder.
class ArbrePhotos {
public:
    ArbrePhotos() {
        // h.jpg has the same facts as a.jpg, so a walk that entered the hidden folder would pick
        // it for the same criteria. The extensions differ in case and spelling: jpg, JPG and jpeg.
        const std::vector<Photo> photos{
            {"a.jpg", 120, 80, "Cam A", "2020:01:01 10:00:00"},
            {"sub/b.jpg", 80, 120, "Cam B", "2021:06:15 12:00:00"},
            {"sub/c.JPG", 160, 90, "Cam A", "2019:12:31 23:59:59"},
            {"sub/deep/IMG_b2.jpeg", 100, 75, "Cam C", "2021:06:16 08:00:00"},
            {".cache/h.jpg", 120, 80, "Cam A", "2020:01:01 10:00:00"},
        };
        // convert does not create folders, so they must exist first.
        fs::create_directories(racine() / "sub" / "deep");
        fs::create_directories(racine() / ".cache");
        for (const Photo &p : photos) {
            const fs::path f = racine() / p.chemin;
            Executer({"convert", "-size",
                      std::to_string(p.largeur) + "x" + std::to_string(p.hauteur), "xc:gray",
                      "jpg:" + f.string()});
            // The EXIF sizes repeat the real pixel sizes, so both sources agree. Without
            // -overwrite_original, exiftool would leave a backup copy beside each photo.
            Executer({"exiftool", "-q", "-overwrite_original", "-Model=" + p.modele,
                      "-DateTimeOriginal=" + p.date, "-ExifImageWidth=" + std::to_string(p.largeur),
                      "-ExifImageHeight=" + std::to_string(p.hauteur), f.string()});
        }
        Executer({"convert", "-size", "50x50", "xc:red", (racine() / "sub" / "d.png").string()});
        // Set after the image is written, since writing it would reset the time. This is the date
        // the PNG is judged by.
        Executer({"touch", "-d", "2020-05-05 10:00:00", (racine() / "sub" / "d.png").string()});
        vistarel::test::WriteFileText(racine() / "notes.txt", "pas une photo");
        // boucle makes the tree endless for a walk that follows links blindly; lien leads to the
        // files of sub a second time.
        fs::create_directory_symlink(racine(), racine() / "sub" / "boucle");
        fs::create_directory_symlink(racine() / "sub", racine() / "lien");
    }
    fs::path racine() const { return dir_.path() / "racine"; }
    // The files a walk may meet (the hidden folder's excepted), for exiftool.
    std::vector<std::string> Fichiers() const {
        // Keep this list in step with the constructor: it is the reference set, and a photo
        // missing here would be reported as wrongly found.
        return {(racine() / "a.jpg").string(), (racine() / "sub/b.jpg").string(),
                (racine() / "sub/c.JPG").string(), (racine() / "sub/deep/IMG_b2.jpeg").string(),
                (racine() / "sub/d.png").string()};
    }

private:
    TempDir dir_;
};

// Finds the probe in the folder of the running test program, through Linux's /proc link, so the
// working directory does not matter.
std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

// Zero sizes, an empty model or an invalid date stand for a fact the file does not hold.
struct Faits {
    std::string fichier, modele;
    int l = 0, h = 0;
    QDateTime date;
};

// -j asks for JSON, one object per file, and -n for plain numbers. Unreadable output gives an
// empty list, which the caller's count check catches.
std::vector<Faits> FaitsExiftool(const std::vector<std::string> &fichiers) {
    std::vector<std::string> argv{"exiftool",
                                  "-j",
                                  "-n",
                                  "-Model",
                                  "-ExifImageWidth",
                                  "-ExifImageHeight",
                                  "-DateTimeOriginal",
                                  "-FileModifyDate"};
    argv.insert(argv.end(), fichiers.begin(), fichiers.end());
    const auto r = RunCommand(argv);
    std::vector<Faits> faits;
    for (const QJsonValue v : QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array()) {
        Faits f;
        // Resolved the same way as the probe's lines later, so the two sets compare by real file.
        f.fichier = fs::canonical(v[QStringLiteral("SourceFile")].toString().toStdString());
        f.modele = v[QStringLiteral("Model")].toString().toStdString();
        f.l = v[QStringLiteral("ExifImageWidth")].toInt();
        f.h = v[QStringLiteral("ExifImageHeight")].toInt();
        QString date = v[QStringLiteral("DateTimeOriginal")].toString();
        // Without an EXIF date the file's time is used, as for d.png.
        if (date.isEmpty())
            date = v[QStringLiteral("FileModifyDate")].toString();
        // The first 19 characters are the date and time; a zone suffix such as +02:00 after a file
        // time is cut off.
        f.date = QDateTime::fromString(date.left(19), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
        faits.push_back(f);
    }
    return faits;
}

// Cuts at the first dot, not the last: "IMG_b2.jpeg" gives "IMG_b2", and "x.1.jpg" would give "x".
// A name without a dot gives an empty string.
std::string NomCourt(const std::string &fichier) {
    const std::string nom = fs::path(fichier).filename().string();
    const size_t point = nom.find('.');
    return point == std::string::npos ? std::string() : nom.substr(0, point);
}

// Strictly within 5% of the ratio r. For 9/16 = 0.5625 the range is about 0.534 to 0.591: 160 x 90
// passes with 0.5625, 120 x 80 fails with 0.667.
bool Proche(double q, double r) {
    return r * 0.95 < q && q < r * 1.05;
}

TEST(SelectionAvancee, CriteriaOverATreeMatchWhatExiftoolReads) {
    for (const char *outil : {"exiftool", "convert", "touch"})
        VISTAREL_REQUIRE_TOOL(outil);
    const ArbrePhotos arbre;
    const std::vector<Faits> faits = FaitsExiftool(arbre.Fichiers());
    ASSERT_EQ(faits.size(), 5u);

    const QDate j2020(2020, 1, 1), j2021(2021, 6, 15);
    // Pairs the criteria given to the probe as JSON with the same rule written independently over
    // exiftool's facts.
    struct Cas {
        const char *criteres;
        std::function<bool(const Faits &)> attendu;
    };
    // Some rules the cases fix: "other cameras" leaves out photos with no model; an empty text
    // selects nothing, even for "not contains"; a date without a time covers the whole day, so
    // "between" takes b.jpg at noon on its last day; "after" is strict, so a.jpg at exactly
    // 10:00:00 is left out. With two criteria set, meeting one is enough: the last case picks
    // b.jpg by camera and c.JPG by width.
    const std::vector<Cas> cas{
        {R"({"camera": "Cam A"})", [](const Faits &f) { return f.modele == "Cam A"; }},
        {R"({"camera": "Cam A", "other_cameras": true})",
         [](const Faits &f) { return !f.modele.empty() && f.modele != "Cam A"; }},
        {R"({"width": {"op": ">=", "value": 120}})", [](const Faits &f) { return f.l >= 120; }},
        {R"({"height": {"op": "<", "value": 100}})",
         [](const Faits &f) { return f.h > 0 && f.h < 100; }},
        {R"({"format": "landscape"})", [](const Faits &f) { return f.h > 0 && f.h < f.l; }},
        {R"({"format": "portrait"})", [](const Faits &f) { return f.l > 0 && f.h > f.l; }},
        {R"({"format": "16/9 landscape"})",
         [](const Faits &f) { return f.l > 0 && Proche(double(f.h) / f.l, 9.0 / 16.0); }},
        {R"({"format": "3/2 portrait"})",
         [](const Faits &f) { return f.l > 0 && Proche(double(f.h) / f.l, 3.0 / 2.0); }},
        {R"({"format": "4/3 landscape"})",
         [](const Faits &f) { return f.l > 0 && Proche(double(f.h) / f.l, 3.0 / 4.0); }},
        {R"({"name": {"test": "starts", "text": "b"}})",
         [](const Faits &f) { return NomCourt(f.fichier).rfind('b', 0) == 0; }},
        {R"({"name": {"test": "contains", "text": "B", "case_sensitive": true}})",
         [](const Faits &) { return false; }},
        {R"({"name": {"test": "not_contains", "text": ""}})", [](const Faits &) { return false; }},
        {R"({"date": {"test": "before", "date1": "2020-01-01"}})",
         [&](const Faits &f) { return f.date.date() < j2020; }},
        {R"({"date": {"test": "on", "date1": "2019-12-31"}})",
         [](const Faits &f) { return f.date.date() == QDate(2019, 12, 31); }},
        {R"({"date": {"test": "after", "date1": "2020-01-01", "time1": "10:00:00"}})",
         [&](const Faits &f) { return f.date > QDateTime(j2020, QTime(10, 0)); }},
        {R"({"date": {"test": "between", "date1": "2020-01-01", "date2": "2021-06-15"}})",
         [&](const Faits &f) { return f.date.date() >= j2020 && f.date.date() <= j2021; }},
        {R"({"date": {"test": "outside", "date1": "2020-01-01", "time1": "10:00:01",
                      "date2": "2021-06-15", "time2": "11:00:00"}})",
         [&](const Faits &f) {
             // a.jpg is one second before the first bound and b.jpg an hour after the second, so
             // both are outside; d.png, between them, is not.
             return f.date < QDateTime(j2020, QTime(10, 0, 1)) ||
                    f.date > QDateTime(j2021, QTime(11, 0));
         }},
        {R"({"camera": "Cam B", "width": {"op": "=", "value": 160}})",
         [](const Faits &f) { return f.modele == "Cam B" || f.l == 160; }},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.criteres);
        const auto r =
            RunCommand({Sonde(), "select", "--criteria", c.criteres, arbre.racine().string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::set<std::string> obtenus;
        std::vector<std::string> lignes;
        std::istringstream flux(r.out);
        for (std::string ligne; std::getline(flux, ligne);) {
            lignes.push_back(ligne);
            // No file twice, by whichever path.
            EXPECT_TRUE(obtenus.insert(fs::canonical(ligne).string()).second) << ligne;
            EXPECT_EQ(ligne.find("/.cache/"), std::string::npos);
        }
        std::set<std::string> attendus;
        for (const Faits &f : faits)
            if (c.attendu(f))
                attendus.insert(f.fichier);
        EXPECT_EQ(obtenus, attendus);
    }

    // An unknown format word must be refused, not taken as a search with no criterion.
    const auto mauvais = RunCommand(
        {Sonde(), "select", "--criteria", R"({"format": "rond"})", arbre.racine().string()});
    EXPECT_EQ(mauvais.exitCode, 1);
}

TEST(SelectionAvancee, EachCriterionHoldsOnlyWhenSetAndKnown) {
    using namespace vistarel::browser;
    const TFaitsPhoto photo{QStringLiteral("/p/IMG_12.jpg"), QStringLiteral("X"), 0, 0, {}};
    TCriteresSelection c;
    EXPECT_FALSE(c.AuMoinsUnCritere());
    // A height of 0 is below 100 and would match if it were compared as a number, so an unknown
    // size must be ruled out before the comparison.
    c.TestHauteur = TestTaille::Inferieur;
    c.RefHauteur = 100;
    c.Format = TestFormat::Portrait;
    c.Date = TestDate::Avant;
    c.Date1 = QDate(2030, 1, 1);
    // Zero sizes and a missing date never match.
    EXPECT_FALSE(PhotoSelectionnee(photo, c));
    // The dot in the folder name does not count; the file's own name has none, so nothing is left
    // to search in.
    EXPECT_EQ(NomPourRecherche(QStringLiteral("/a.b/sans_point")), QString());
    EXPECT_EQ(NomPourRecherche(QStringLiteral("/x/IMG.1.jpg")), QStringLiteral("IMG"));
}

// The window's target: a page of facts, a folder and the marks, all in memory.
class CibleFactice : public TCibleSelection {
public:
    QList<vistarel::browser::TFaitsPhoto> FaitsPage() const override { return page; }
    QStringList FichiersDossier() const override { return dossier; }
    QStringList TypesAffiches() const override { return {"JPG", "JPEG", "PNG"}; }
    bool ViderMarques() override {
        marques.clear();
        return true;
    }
    // Marks the files not yet marked and counts those alone, so a repeat in the same list or from
    // an earlier search adds nothing. Each new file is worth 1000, which makes a double count
    // visible in the total.
    std::int64_t Marquer(const QStringList &fichiers, int *nombre) override {
        int n = 0;
        for (const QString &f : fichiers)
            if (!marques.contains(f)) {
                marques << f;
                ++n;
            }
        if (nombre)
            *nombre = n;
        return std::int64_t(n) * 1000;
    }
    QList<vistarel::browser::TFaitsPhoto> page;
    QStringList dossier;
    QStringList marques;
};

// Closes the message boxes as they show and keeps their texts.
class Messages {
public:
    // A modal box blocks the call that opened it but runs its own event loop, in which this timer
    // still fires. Build this object before anything that may open a box.
    Messages() {
        QObject::connect(&t_, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->isVisible()) {
                    // A closed box is no longer visible, so its text is taken once.
                    textes << b->text();
                    b->done(QMessageBox::Ok);
                }
        });
        t_.start(5);
    }
    QStringList textes;

private:
    // Destroyed before the list it writes to, being declared after it.
    QTimer t_;
};

TEST(FenetreSelectionAvancee, SearchesThePageAndCountsEachFileOnce) {
    CibleFactice cible;
    cible.page = {{QStringLiteral("/p/a.jpg"), QStringLiteral("Cam"), 160, 90, {}},
                  {QStringLiteral("/p/b.jpg"), QStringLiteral("Cam"), 90, 160, {}},
                  {QStringLiteral("/p/c.jpg"), QStringLiteral("Cam"), 120, 90, {}}};
    TFen_SelectionAvancee fenetre(cible);
    fenetre.show();
    EXPECT_FALSE(fenetre.Bt_Ajouter->isEnabled());
    EXPECT_FALSE(fenetre.Bt_NouvelleListe->isEnabled());
    fenetre.TestFormat->setCurrentIndex(6); // "16/9 Paysage"
    EXPECT_TRUE(fenetre.Bt_Ajouter->isEnabled());

    // This total lives outside the window, and other tests may have changed it.
    TailleTotaleSelection = 0;
    // The spy is made before the click because a page search ends inside it: the signal is checked
    // with no wait.
    QSignalSpy fin(&fenetre, &TFen_SelectionAvancee::rechercheTerminee);
    QTest::mouseClick(fenetre.Bt_Ajouter, Qt::LeftButton);
    ASSERT_EQ(fin.size(), 1);
    EXPECT_EQ(fin.first().first().toInt(), 1);
    EXPECT_EQ(cible.marques, QStringList{QStringLiteral("/p/a.jpg")});
    EXPECT_EQ(fenetre.Label11->text(), QStringLiteral("Recherche Terminée"));
    // One button serves both to stop and to close. Until it is clicked the panel stays and no new
    // search can start.
    EXPECT_EQ(fenetre.Bt_Interrompre->text(), QStringLiteral("Fermer"));
    EXPECT_TRUE(fenetre.PanelRechercheEnCours->isVisible());
    EXPECT_FALSE(fenetre.Bt_Ajouter->isEnabled());
    QTest::mouseClick(fenetre.Bt_Interrompre, Qt::LeftButton);
    EXPECT_FALSE(fenetre.PanelRechercheEnCours->isVisible());
    EXPECT_TRUE(fenetre.Bt_Ajouter->isEnabled());
    EXPECT_EQ(TailleTotaleSelection, 1000);

    // The same search again marks nothing new and adds nothing to the total.
    QTest::mouseClick(fenetre.Bt_Ajouter, Qt::LeftButton);
    QTest::mouseClick(fenetre.Bt_Interrompre, Qt::LeftButton);
    EXPECT_EQ(TailleTotaleSelection, 1000);

    // "Paysage" is the landscape photos.
    fenetre.TestFormat->setCurrentIndex(2);
    QTest::mouseClick(fenetre.Bt_NouvelleListe, Qt::LeftButton);
    EXPECT_EQ(cible.marques, (QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/c.jpg")}));
}

// "Créer une nouvelle liste" builds its list aside: the marks stay while it searches, a search
// that finds nothing or is stopped with Escape leaves them as they were and says so, and only
// a search that ends with photos replaces them.
TEST(FenetreSelectionAvancee, NewListReplacesTheMarksOnlyWhenTheSearchEnds) {
    CibleFactice cible;
    const QStringList anciennes = {QStringLiteral("/ancienne/x.jpg"),
                                   QStringLiteral("/ancienne/y.jpg")};
    // Marks made before the search, from a folder it does not visit, so their loss would show.
    cible.marques = anciennes;
    cible.page = {{QStringLiteral("/p/a.jpg"), QStringLiteral("Cam"), 160, 90, {}}};
    TFen_SelectionAvancee fenetre(cible);
    fenetre.show();
    QSignalSpy fin(&fenetre, &TFen_SelectionAvancee::rechercheTerminee);

    fenetre.TestFormat->setCurrentIndex(1); // portrait: none on the page
    QTest::mouseClick(fenetre.Bt_NouvelleListe, Qt::LeftButton);
    ASSERT_EQ(fin.size(), 1);
    EXPECT_EQ(cible.marques, anciennes);
    EXPECT_EQ(fenetre.Label11->text(), QStringLiteral("Aucune photo trouvée : la liste des photos "
                                                      "marquées est conservée."));
    QTest::mouseClick(fenetre.Bt_Interrompre, Qt::LeftButton);

    // A long walk of the folder, stopped by Escape.
    QStringList dossier;
    // These paths are invented: a search by name works from the paths alone. The large number
    // keeps it running after the click returns.
    for (int i = 0; i < 200000; ++i)
        dossier << QStringLiteral("/nulle/part/f%1.jpg").arg(i);
    cible.dossier = dossier;
    // Back to the first entry, so the name test alone chooses.
    fenetre.TestFormat->setCurrentIndex(0);
    fenetre.TestNom->setCurrentIndex(2); // " Contient"
    fenetre.RefNom->setText(QStringLiteral("f"));
    fenetre.ChercheDansRepertoire->setChecked(true);
    QTest::mouseClick(fenetre.Bt_NouvelleListe, Qt::LeftButton);
    ASSERT_TRUE(fenetre.RechercheEnCours());
    EXPECT_EQ(cible.marques, anciennes);
    // Escape only asks for the stop; the end comes later as a signal, so the marks are compared
    // after the wait.
    QTest::keyClick(&fenetre, Qt::Key_Escape);
    ASSERT_TRUE(fin.wait(20000));
    EXPECT_EQ(cible.marques, anciennes);
    EXPECT_EQ(fenetre.Label11->text(), QStringLiteral("Recherche interrompue : la liste des "
                                                      "photos marquées est conservée."));
    QTest::mouseClick(fenetre.Bt_Interrompre, Qt::LeftButton);

    // The same search to its end replaces the list.
    cible.dossier = dossier.mid(0, 3);
    QTest::mouseClick(fenetre.Bt_NouvelleListe, Qt::LeftButton);
    ASSERT_TRUE(fin.wait(20000));
    EXPECT_EQ(cible.marques, dossier.mid(0, 3));
    EXPECT_EQ(fenetre.Label11->text(), QStringLiteral("Recherche Terminée"));
    // The shown folder's search names its folder and counts no folders.
    EXPECT_EQ(fenetre.Label12->text(), QStringLiteral("Recherche dans le répertoire :"));
    EXPECT_EQ(fenetre.Lb_Dossier->FileName(), QStringLiteral("/nulle/part"));
    EXPECT_TRUE(fenetre.Label17->text().isEmpty()) << fenetre.Label17->text().toStdString();
}

TEST(FenetreSelectionAvancee, TwoDatesNeedBothTimesOrNone) {
    Messages messages;
    CibleFactice cible;
    const QDateTime avant(QDate(2019, 5, 1), QTime(8, 0));
    const QDateTime pendant(QDate(2020, 5, 1), QTime(8, 0));
    const QDateTime apres(QDate(2021, 5, 1), QTime(8, 0));
    // With no camera and no size, the date is the one fact these photos can be chosen by.
    cible.page = {{QStringLiteral("/p/avant.jpg"), {}, 0, 0, avant},
                  {QStringLiteral("/p/pendant.jpg"), {}, 0, 0, pendant},
                  {QStringLiteral("/p/apres.jpg"), {}, 0, 0, apres}};
    TFen_SelectionAvancee fenetre(cible);
    fenetre.show();
    fenetre.TestDate->setCurrentIndex(4); // " Avant Date 1 et après Date 2"
    fenetre.Date1->setDate(QDate(2020, 1, 1));
    fenetre.Date2->setDate(QDate(2020, 12, 31));
    // One time without the other is refused: a message appears and no search starts.
    fenetre.Heure1->setText(QStringLiteral("12:00:00"));
    QSignalSpy fin(&fenetre, &TFen_SelectionAvancee::rechercheTerminee);
    QTest::mouseClick(fenetre.Bt_Ajouter, Qt::LeftButton);
    EXPECT_EQ(fin.size(), 0);
    EXPECT_EQ(messages.textes,
              QStringList{QStringLiteral("Les deux champs de choix des heures doivent renseignés "
                                         "ou vierges simultanément")});
    // With both times empty, whole days are compared: 2019-05-01 is before 2020-01-01, 2021-05-01
    // is after 2020-12-31, and 2020-05-01 lies between them.
    fenetre.Heure1->clear();
    QTest::mouseClick(fenetre.Bt_Ajouter, Qt::LeftButton);
    ASSERT_EQ(fin.size(), 1);
    EXPECT_EQ(cible.marques,
              (QStringList{QStringLiteral("/p/avant.jpg"), QStringLiteral("/p/apres.jpg")}));
}

TEST(FenetreSelectionAvancee, CopiedElementsFillTheCriteriaFromTheExifDate) {
    Messages messages;
    CibleFactice cible;
    TFen_SelectionAvancee fenetre(cible);
    fenetre.show();
    fenetre.CopierElements->trigger();
    ASSERT_EQ(messages.textes.size(), 1);
    EXPECT_TRUE(messages.textes.first().startsWith(
        QStringLiteral("Vous n'avez copié aucun élément de base pour une recherche.")));
    fenetre.setElementsCopies({QStringLiteral("Canon EOS 40D"),
                               QStringLiteral("2008:05:30 15:56:01"),
                               QStringLiteral("/photos/IMG_0042.big.jpg"), 3888, 2592});
    fenetre.CopierElements->trigger();
    EXPECT_EQ(fenetre.LesTypesdAppareils->currentText(), QStringLiteral("Canon EOS 40D"));
    // Cut at the first dot, so ".big" goes too.
    EXPECT_EQ(fenetre.RefNom->text(), QStringLiteral("IMG_0042"));
    EXPECT_EQ(fenetre.RefLargeur->value(), 3888);
    EXPECT_EQ(fenetre.RefHauteur->value(), 2592);
    // The EXIF text is split, the date with its colons going to one field and the time to the
    // other.
    EXPECT_EQ(fenetre.Date1->date(), QDate(2008, 5, 30));
    EXPECT_EQ(fenetre.Heure1->text(), QStringLiteral("15:56:01"));
}

TEST(FenetreSelectionAvancee, TreeSearchRunsOffTheWindowAndStartsEachListAfresh) {
    for (const char *outil : {"exiftool", "convert", "touch"})
        VISTAREL_REQUIRE_TOOL(outil);
    const ArbrePhotos arbre;
    CibleFactice cible;
    TFen_SelectionAvancee fenetre(cible);
    fenetre.show();
    fenetre.ChecheRepertoireetSousRepertoires->setChecked(true);
    fenetre.setRepertoire(Q(arbre.racine()));
    // The count before the addition is the index the new entry will get.
    const int cam = fenetre.LesTypesdAppareils->count();
    fenetre.LesTypesdAppareils->addItem(QStringLiteral("Cam B"));
    fenetre.LesTypesdAppareils->setCurrentIndex(cam);
    QSignalSpy fin(&fenetre, &TFen_SelectionAvancee::rechercheTerminee);
    QTest::mouseClick(fenetre.Bt_NouvelleListe, Qt::LeftButton);
    // True right after the click: the walk has not run to its end inside it.
    EXPECT_TRUE(fenetre.RechercheEnCours());
    ASSERT_TRUE(fin.wait(20000));
    // b.jpg is the one photo from Cam B; it is found once though lien also leads to it.
    EXPECT_EQ(fenetre.LaSelection().size(), 1);
    EXPECT_TRUE(fenetre.Label17->text().startsWith(QStringLiteral("dans ")));
    QTest::mouseClick(fenetre.Bt_Interrompre, Qt::LeftButton);

    // Camera criterion off, as a photo meeting it would be taken as well as the landscapes.
    fenetre.LesTypesdAppareils->setCurrentIndex(0);
    fenetre.TestFormat->setCurrentIndex(2); // landscape: a.jpg, c.JPG and IMG_b2.jpeg
    QTest::mouseClick(fenetre.Bt_Ajouter, Qt::LeftButton);
    ASSERT_TRUE(fin.wait(20000));
    QStringList noms;
    // Names alone are compared because the walk may reach sub by either path.
    for (const QString &f : fenetre.LaSelection())
        noms << QFileInfo(f).fileName();
    noms.sort();
    EXPECT_EQ(noms, (QStringList{QStringLiteral("IMG_b2.jpeg"), QStringLiteral("a.jpg"),
                                 QStringLiteral("c.JPG")}));
    // The window's list holds this search's three photos, while the marks keep b.jpg from the
    // first: 1 + 3 = 4.
    EXPECT_EQ(cible.marques.size(), 4);
}

// A folder whose name is not UTF-8 (an old card's Latin-1 "Été 2003"), chosen for the tree
// search as the folder tree gives it: it is searched by its own bytes and its photos are found
// under their own names.
TEST(FenetreSelectionAvancee, ALatin1FolderIsSearchedByItsOwnName) {
    // An unexpected box would block the test; here it is closed and its text shown with the
    // failure.
    Messages messages;
    TempDir racine;
    // In Latin-1 0xC9 and 0xE9 are É and é; the bytes are not valid UTF-8, though common Linux
    // file systems accept them in a name.
    const fs::path dossier = racine.path() / "\xc9t\xe9 2003";
    fs::create_directories(dossier / "sous \xe0");
    // Two photos contain "photo", one of them in the subfolder; autre.jpg must be left out.
    for (const char *nom : {"photo \xe9t\xe9.jpg", "sous \xe0/photo 2.jpg", "autre.jpg"})
        vistarel::test::WriteFileText(dossier / nom, "x");
    CibleFactice cible;
    TFen_SelectionAvancee fenetre(cible);
    fenetre.show();
    fenetre.ChecheRepertoireetSousRepertoires->setChecked(true);
    // Q would lose the bytes: fromStdString decodes UTF-8 and replaces what it cannot read.
    fenetre.setRepertoire(vistarel::platform::PathFromNative(dossier));
    fenetre.TestNom->setCurrentIndex(2); // " Contient"
    fenetre.RefNom->setText(QStringLiteral("photo"));
    QSignalSpy fin(&fenetre, &TFen_SelectionAvancee::rechercheTerminee);
    QTest::mouseClick(fenetre.Bt_NouvelleListe, Qt::LeftButton);
    ASSERT_TRUE(fin.wait(20000)) << messages.textes.join(' ').toStdString();
    QStringList trouves = fenetre.LaSelection();
    trouves.sort();
    // The expected names go through the same conversion, and the sort above makes the comparison
    // independent of the walk's order.
    EXPECT_EQ(trouves,
              (QStringList{vistarel::platform::PathFromNative(dossier / "photo \xe9t\xe9.jpg"),
                           vistarel::platform::PathFromNative(dossier / "sous \xe0/photo 2.jpg")}));
    EXPECT_TRUE(messages.textes.isEmpty()) << messages.textes.join(' ').toStdString();
}

TEST(RechercheSelection, AStopEndsTheWalkBetweenTwoFiles) {
    TempDir dossier;
    for (int i = 0; i < 50; ++i)
        vistarel::test::WriteFileText(dossier / ("f" + std::to_string(i) + ".jpg"), "x");
    vistarel::browser::TCriteresSelection c;
    // Every file name contains f, so the walk's length alone decides the count.
    c.Nom = vistarel::browser::TestNom::Contient;
    c.RefNom = QStringLiteral("f");
    int vus = 0;
    // The stop function answers no ten times and yes from the eleventh call, well before the 50
    // files are done.
    const auto r = vistarel::browser::RechercherDansRepertoire(Q(dossier.path()), {"JPG"}, c,
                                                               [&] { return ++vus > 10; });
    EXPECT_TRUE(r.Interrompue);
    EXPECT_LT(r.Bilan.Fichiers, 50);
    const auto tout = vistarel::browser::RechercherDansRepertoire(Q(dossier.path()), {"JPG"}, c);
    EXPECT_FALSE(tout.Interrompue);
    EXPECT_EQ(tout.Selection.size(), 50);
}

} // namespace
