// The copy verification (a truncated copy, a copy under its mask's name, a missing one, a
// mask that cannot be rebuilt) and the deletion (into a trash of its own, read back from its
// ".trashinfo" files; a file without trash deleted for good only when the user says so; the
// RAW companion found whatever the case of its extension).
#include "copy/effacement_fichiers.h"
#include "copy/verification_copies.h"
#include "tests/copy/operations_fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>

using namespace operations;
using vistarel::copie::TDateExif;
using vistarel::copie::TDecisionSansCorbeille;
using vistarel::copie::TEffacement;
using vistarel::copie::TEtatCopie;
using vistarel::copie::TOptionsEffacement;
using vistarel::copie::TOptionsVerification;
using vistarel::copie::TSourcesNom;
using vistarel::copie::TVerificationCopies;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

namespace {

TSourcesNom DateFixe() {
    TSourcesNom s = TSourcesNom::Systeme();
    s.DateExif = [](const QString &) {
        return TDateExif{TDateExif::Date,
                         QDateTime(QDate(2024, 6, 25), QTime(13, 15, 18), Qt::UTC)};
    };
    return s;
}

// HOME and XDG_DATA_HOME in a temporary folder for the life of the object: the trash is
// there, on the same disk as the test's files.
class CorbeilleDeTest {
public:
    CorbeilleDeTest() {
        for (const char *v : {"HOME", "XDG_DATA_HOME"})
            if (const char *ancien = std::getenv(v))
                anciens_.emplace_back(v, ancien);
        ::setenv("HOME", dir_.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        fs::create_directories(dir_ / "data");
    }
    ~CorbeilleDeTest() {
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        for (const auto &[v, valeur] : anciens_)
            ::setenv(v.c_str(), valeur.c_str(), 1);
    }
    fs::path Fichiers() const { return dir_ / "data/Trash/files"; }
    fs::path Infos() const { return dir_ / "data/Trash/info"; }
    fs::path Dossier() const { return dir_.path(); }

private:
    TempDir dir_;
    std::vector<std::pair<std::string, std::string>> anciens_;
};

void Tout(TEffacement &e) {
    while (!e.Avancer()) {
    }
}

} // namespace

TEST(VerificationCopies, CopieSimpleTronqueeAbsenteEtPresente) {
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    WriteFileText(dir / "src/a.jpg", "photo a complète");
    WriteFileText(dir / "src/b.jpg", "photo b complète");
    WriteFileText(dir / "src/c.jpg", "photo c");
    WriteFileText(dir / "d/a.jpg", "photo a complète");
    WriteFileText(dir / "d/b.jpg", "photo b"); // cut short
    TOptionsVerification o;
    o.ListePhotos = {Q(dir / "src/a.jpg"), Q(dir / "src/b.jpg"), Q(dir / "src/c.jpg"),
                     Q(dir / "src/b.jpg")};
    o.Dossier = Q(dir / "d");
    TVerificationCopies v(o);
    ASSERT_TRUE(v.Refus().isEmpty());
    EXPECT_FALSE(v.Avancer(2));
    EXPECT_TRUE(v.Avancer(10));
    EXPECT_EQ(v.Resultats().at(0).Etat, TEtatCopie::Trouvee);
    EXPECT_EQ(v.Resultats().at(1).Etat, TEtatCopie::TailleDifferente);
    EXPECT_EQ(v.Resultats().at(2).Etat, TEtatCopie::Absente);
    // Each missing photo once, in list order.
    EXPECT_EQ(v.Absentes(), (QStringList{Q(dir / "src/b.jpg"), Q(dir / "src/c.jpg")}));
}

TEST(VerificationCopies, CopieAvanceeSousLeNomDuMasque) {
    TempDir dir;
    fs::create_directories(dir / "src");
    fs::create_directories(dir / "d");
    WriteFileText(dir / "src/IMG_1.JPG", "photo renommée");
    WriteFileText(dir / "src/IMG_2.JPG", "photo jamais copiée");
    WriteFileText(dir / "d/Vacances 2024-06-25 13-15-18.jpg", "photo renommée");
    TOptionsVerification o;
    o.ListePhotos = {Q(dir / "src/IMG_1.JPG"), Q(dir / "src/IMG_2.JPG")};
    o.Dossier = Q(dir / "d");
    o.CopieAvancee = true;
    o.Masque = QStringLiteral("<Nom> <d> <t>");
    o.Racine = QStringLiteral("Vacances");
    // Both photos have the same date here: the second's expected name is the first's, but
    // its size tells the copy is not its own.
    TVerificationCopies v(o, DateFixe());
    v.Avancer(10);
    EXPECT_EQ(v.Resultats().at(0).Etat, TEtatCopie::Trouvee);
    EXPECT_EQ(v.Resultats().at(0).Attendu, Q(dir / "d/Vacances 2024-06-25 13-15-18.jpg"));
    EXPECT_EQ(v.Resultats().at(1).Etat, TEtatCopie::TailleDifferente);
}

TEST(VerificationCopies, MasquesQuiNePeuventPasEtreReconstitues) {
    TempDir dir;
    TOptionsVerification o;
    o.Dossier = Q(dir.path());
    o.CopieAvancee = true;
    for (const char *masque : {"Photo_<Idx> <d>", "Photo_<d>_<t>_<DD>", "Photo <d"}) {
        o.Masque = QString::fromUtf8(masque);
        EXPECT_FALSE(TVerificationCopies(o).Refus().isEmpty()) << masque;
    }
    o.Masque = QStringLiteral("Photo <d> <t>");
    EXPECT_TRUE(TVerificationCopies(o).Refus().isEmpty());
    o.Dossier = Q(dir / "absent");
    EXPECT_FALSE(TVerificationCopies(o).Refus().isEmpty());
}

TEST(Effacement, DansLaCorbeilleAvecSesFichiersTrashinfo) {
    CorbeilleDeTest corbeille;
    const fs::path photos = corbeille.Dossier() / "photos";
    fs::create_directories(photos);
    WriteFileText(photos / "IMG_1.jpg", "photo 1");
    WriteFileText(photos / "IMG_1.CR2", "raw 1"); // upper-case RAW beside a lower-case photo
    WriteFileText(photos / "IMG_2.jpg", "photo 2");
    TOptionsEffacement o;
    o.Fichiers = {Q(photos / "IMG_1.jpg"), Q(photos / "IMG_2.jpg"), Q(photos / "absent.jpg")};
    o.EffacerRaw = true;
    o.RawExtensions = {"cr2", "nef"};
    TEffacement e(o);
    e.DemanderSansCorbeille = [](const QString &, const QString &) {
        ADD_FAILURE() << "the trash was usable";
        return TDecisionSansCorbeille::Arreter;
    };
    Tout(e);
    EXPECT_TRUE(e.Reussi());
    EXPECT_EQ(e.MisALaCorbeille.size(), 3);
    EXPECT_TRUE(e.SupprimesDefinitivement.isEmpty());
    EXPECT_EQ(vistarel::test::EntryCount(photos), 0u);
    for (const char *nom : {"IMG_1.jpg", "IMG_1.CR2", "IMG_2.jpg"}) {
        SCOPED_TRACE(nom);
        EXPECT_TRUE(fs::exists(corbeille.Fichiers() / nom));
        const fs::path info = corbeille.Infos() / (std::string(nom) + ".trashinfo");
        ASSERT_TRUE(fs::exists(info));
        const QStringList lignes =
            QString::fromStdString(vistarel::test::ReadFileText(info)).split(QLatin1Char('\n'));
        EXPECT_EQ(lignes.value(0), QStringLiteral("[Trash Info]"));
        QString chemin, date;
        for (const QString &l : lignes) {
            if (l.startsWith(QLatin1String("Path=")))
                chemin = QUrl::fromPercentEncoding(l.mid(5).toUtf8());
            if (l.startsWith(QLatin1String("DeletionDate=")))
                date = l.mid(13);
        }
        EXPECT_EQ(chemin, Q(photos / nom));
        EXPECT_TRUE(QDateTime::fromString(date, Qt::ISODate).isValid()) << date.toStdString();
    }
}

TEST(Effacement, SansCorbeilleRienNEstSuppriméDefinitivementSansLAccord) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "a");
    WriteFileText(dir / "b.jpg", "b");
    WriteFileText(dir / "c.jpg", "c");
    TOptionsEffacement o;
    o.Fichiers = {Q(dir / "a.jpg"), Q(dir / "b.jpg"), Q(dir / "c.jpg")};
    const auto sansCorbeille = [](TEffacement &e) {
        e.MettreALaCorbeille = [](const QString &, QString *erreur) {
            *erreur = QStringLiteral("pas de corbeille sur ce disque");
            return false;
        };
    };
    {
        // Kept at the user's answer, then stop: nothing is deleted.
        TEffacement e(o);
        sansCorbeille(e);
        QStringList questions;
        e.DemanderSansCorbeille = [&](const QString &chemin, const QString &raison) {
            questions << chemin;
            EXPECT_FALSE(raison.isEmpty());
            return questions.size() == 1 ? TDecisionSansCorbeille::Garder
                                         : TDecisionSansCorbeille::Arreter;
        };
        Tout(e);
        EXPECT_EQ(questions, (QStringList{Q(dir / "a.jpg"), Q(dir / "b.jpg")}));
        EXPECT_TRUE(e.Arrete());
        EXPECT_EQ(e.Gardes.size(), 2);
        EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 3u);
    }
    {
        // No one to ask: nothing is deleted either.
        TEffacement e(o);
        sansCorbeille(e);
        Tout(e);
        EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 3u);
        EXPECT_TRUE(e.MisALaCorbeille.isEmpty() && e.SupprimesDefinitivement.isEmpty());
    }
    {
        // "For good, all of them": asked once, every file deleted and counted as such.
        TEffacement e(o);
        sansCorbeille(e);
        int questions = 0;
        e.DemanderSansCorbeille = [&](const QString &, const QString &) {
            ++questions;
            return TDecisionSansCorbeille::SupprimerTousDefinitivement;
        };
        Tout(e);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(e.SupprimesDefinitivement.size(), 3);
        EXPECT_TRUE(e.Reussi());
        EXPECT_EQ(vistarel::test::EntryCount(dir.path()), 0u);
    }
}

TEST(Effacement, SeulementLesRawEtArretApresUnEchec) {
    TempDir dir;
    WriteFileText(dir / "a.jpg", "a");
    WriteFileText(dir / "a.Nef", "raw a");
    WriteFileText(dir / "b.jpg", "b");
    WriteFileText(dir / "b.NEF", "raw b");
    WriteFileText(dir / "c.jpg", "c");
    WriteFileText(dir / "c.nef", "raw c");
    TOptionsEffacement o;
    o.Fichiers = {Q(dir / "a.jpg"), Q(dir / "b.jpg"), Q(dir / "c.jpg")};
    o.EffacerJPG = false;
    o.EffacerRaw = true;
    o.DansLaCorbeille = false;
    o.RawExtensions = {"NEF"};
    TEffacement e(o);
    e.SupprimerPourDeBon = [](const QString &chemin, QString *erreur) {
        if (chemin.contains(QLatin1String("/b."))) {
            *erreur = QStringLiteral("Permission refusée");
            return false;
        }
        return QFile::remove(chemin);
    };
    Tout(e);
    EXPECT_FALSE(e.Reussi());
    EXPECT_EQ(e.SupprimesDefinitivement, QStringList{Q(dir / "a.Nef")});
    EXPECT_EQ(e.Echecs.size(), 1);
    // The photos stay; after the failure c's RAW file is not deleted either.
    for (const char *reste : {"a.jpg", "b.jpg", "c.jpg", "b.NEF", "c.nef"})
        EXPECT_TRUE(fs::exists(dir / reste)) << reste;
}
