// The copy verification (a truncated copy, a copy under its mask's name, a missing one, a
// mask that cannot be rebuilt) and the deletion (into a trash of its own, read back from its
// ".trashinfo" files; a file without trash deleted for good only when the user says so; a
// trash that cannot be made deletes nothing; the RAW companion found whatever the case of its
// extension).
#include "copy/effacement_fichiers.h"
#include "copy/fen_effacer_fichiers.h"
#include "copy/verification_copies.h"
#include "platform/file_names.h"
#include "platform/trash.h"
#include "tests/copy/operations_fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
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

// HOME and XDG_DATA_HOME as given (an empty XDG_DATA_HOME unsets it), and the working folder
// moved, for the life of the object.
class EnvironnementCorbeille {
public:
    EnvironnementCorbeille(const fs::path &home, const std::string &donnees,
                           const fs::path &travail) {
        for (const char *v : {"HOME", "XDG_DATA_HOME"})
            if (const char *ancien = std::getenv(v))
                anciens_.emplace_back(v, ancien);
        ::setenv("HOME", home.c_str(), 1);
        if (donnees.empty())
            ::unsetenv("XDG_DATA_HOME");
        else
            ::setenv("XDG_DATA_HOME", donnees.c_str(), 1);
        dossier_ = fs::current_path();
        fs::current_path(travail);
    }
    ~EnvironnementCorbeille() {
        fs::current_path(dossier_);
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        for (const auto &[v, valeur] : anciens_)
            ::setenv(v.c_str(), valeur.c_str(), 1);
    }

private:
    fs::path dossier_;
    std::vector<std::pair<std::string, std::string>> anciens_;
};

// The folders named "files" or "info" under a folder, where a trash's content would show.
std::vector<fs::path> DossiersDeCorbeille(const fs::path &racine, const fs::path &sauf = {}) {
    std::vector<fs::path> trouves;
    for (const auto &e : fs::recursive_directory_iterator(racine))
        if (e.is_directory() && (e.path().filename() == "files" || e.path().filename() == "info") &&
            (sauf.empty() || e.path().parent_path() != sauf))
            trouves.push_back(e.path());
    return trouves;
}

// A test's folders: "home", "travail", "photos" holding a.jpg and b.jpg (returned), and
// "fichier", a file where a folder could be expected.
QStringList PreparerDossiers(const fs::path &racine) {
    for (const char *d : {"home", "travail", "photos"})
        fs::create_directories(racine / d);
    WriteFileText(racine / "fichier", "un fichier, pas un dossier");
    const QStringList photos{Q(racine / "photos/a.jpg"), Q(racine / "photos/b.jpg")};
    for (const QString &p : photos)
        WriteFileText(p.toStdString(), "photo");
    return photos;
}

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

// A name that is not UTF-8 (an old card's Latin-1) goes to the trash by its own bytes, the info
// file naming it by those bytes; a second file of that name gets a name of its own there.
TEST(Effacement, UnNomQuiNEstPasUtf8VaALaCorbeilleSousSesOctets) {
    CorbeilleDeTest corbeille;
    const std::string nom = "photo \xe9t\xe9.jpg";
    std::vector<fs::path> photos;
    for (const char *dossier : {"un", "deux"}) {
        fs::create_directories(corbeille.Dossier() / dossier);
        photos.push_back(corbeille.Dossier() / dossier / nom);
        WriteFileText(photos.back(), std::string("photo ") + dossier);
    }
    TOptionsEffacement o;
    for (const fs::path &p : photos)
        o.Fichiers << vistarel::platform::PathFromNative(p);
    TEffacement e(o);
    Tout(e);
    EXPECT_TRUE(e.Reussi());
    EXPECT_EQ(e.MisALaCorbeille.size(), 2);
    for (const fs::path &p : photos)
        EXPECT_FALSE(fs::exists(p));
    const std::pair<std::string, std::string> attendus[] = {{nom, "photo un"},
                                                            {nom + " 2", "photo deux"}};
    for (size_t i = 0; i < 2; ++i) {
        const auto &[dansLaCorbeille, contenu] = attendus[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(vistarel::test::ReadFileText(corbeille.Fichiers() / dansLaCorbeille), contenu);
        const std::string info =
            vistarel::test::ReadFileText(corbeille.Infos() / (dansLaCorbeille + ".trashinfo"));
        const auto debut = info.find("Path=");
        ASSERT_NE(debut, std::string::npos) << info;
        const std::string chemin = info.substr(debut + 5, info.find('\n', debut) - debut - 5);
        EXPECT_EQ(QByteArray::fromPercentEncoding(QByteArray::fromStdString(chemin)).toStdString(),
                  photos[i].native());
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

// Where the trash can be made it is, even without the user's data folder (made then, private);
// where it cannot (a file on its path, as with a HOME or XDG_DATA_HOME that is no folder),
// nothing is deleted, nothing lands in a "files/" or "info/" folder anywhere (Qt takes the
// working folder for the trash when it finds none), the reason is French, and deleting for
// good happens only when the user chooses it.
TEST(Effacement, CorbeilleQuiNePeutPasEtreCreee) {
    struct Cas {
        const char *nom;
        const char *home;      // under the test's folder
        const char *donnees;   // XDG_DATA_HOME under the test's folder, "" for none
        const char *corbeille; // where the trash is made; nullptr when it cannot be
    };
    const Cas cas[] = {
        {"sans ~/.local/share", "home", "", "home/.local/share/Trash"},
        {"XDG_DATA_HOME sous un fichier", "home", "fichier/share", nullptr},
        {"HOME est un fichier", "fichier", "", nullptr},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        TempDir racine;
        const QStringList photos = PreparerDossiers(racine.path());
        EnvironnementCorbeille env(racine / c.home,
                                   *c.donnees ? (racine / c.donnees).string() : std::string(),
                                   racine / "travail");
        TOptionsEffacement o;
        o.Fichiers = photos;
        {
            TEffacement e(o);
            QStringList raisons;
            e.DemanderSansAucuneCorbeille = [&](const QString &raison) {
                raisons << raison;
                return false;
            };
            e.DemanderSansCorbeille = [](const QString &, const QString &) {
                ADD_FAILURE() << "asked file by file";
                return TDecisionSansCorbeille::Arreter;
            };
            Tout(e);
            if (c.corbeille) {
                EXPECT_TRUE(raisons.isEmpty());
                EXPECT_TRUE(e.Reussi());
                EXPECT_EQ(e.MisALaCorbeille, photos);
                const fs::path corbeille = racine / c.corbeille;
                for (const char *nom : {"a.jpg", "b.jpg"}) {
                    EXPECT_TRUE(fs::is_regular_file(corbeille / "files" / nom)) << nom;
                    EXPECT_TRUE(
                        fs::is_regular_file(corbeille / "info" / (std::string(nom) + ".trashinfo")))
                        << nom;
                }
                // The folders made for it are the user's alone.
                EXPECT_EQ(fs::status(corbeille).permissions() &
                              (fs::perms::group_all | fs::perms::others_all),
                          fs::perms::none);
                EXPECT_TRUE(DossiersDeCorbeille(racine.path(), corbeille).empty());
                continue;
            }
            ASSERT_EQ(raisons.size(), 1);
            EXPECT_TRUE(raisons.at(0).startsWith(QStringLiteral("La corbeille « ")))
                << raisons.at(0).toStdString();
            EXPECT_EQ(e.CorbeilleInutilisable, raisons.at(0));
            EXPECT_FALSE(e.Reussi());
            EXPECT_FALSE(e.Arrete());
            EXPECT_TRUE(e.MisALaCorbeille.isEmpty() && e.SupprimesDefinitivement.isEmpty());
            for (const QString &p : photos)
                EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
            EXPECT_TRUE(DossiersDeCorbeille(racine.path()).empty());
        }
        if (c.corbeille)
            continue;
        // The layer itself refuses, in French, and leaves the file where it was.
        QString raison;
        EXPECT_FALSE(vistarel::platform::MoveToTrash(photos.at(0), &raison));
        EXPECT_TRUE(raison.startsWith(QStringLiteral("La corbeille « "))) << raison.toStdString();
        EXPECT_TRUE(QFileInfo::exists(photos.at(0)));
        {
            // Deleting for good, the user's own answer: every file, none in a trash.
            TEffacement e(o);
            e.DemanderSansAucuneCorbeille = [](const QString &) { return true; };
            Tout(e);
            EXPECT_TRUE(e.Reussi());
            EXPECT_EQ(e.SupprimesDefinitivement, photos);
            EXPECT_EQ(vistarel::test::EntryCount(racine / "photos"), 0u);
            EXPECT_TRUE(DossiersDeCorbeille(racine.path()).empty());
        }
    }
}

// The deletion window where the trash cannot be made: its question says so before anything is
// deleted and offers deletion for good as a choice of its own; "Ne rien supprimer" keeps
// every file, and the window's account says that nothing was deleted, and why.
TEST(Effacement, FenetreSansCorbeilleNeSupprimeRienEtLeDit) {
    TempDir racine;
    const QStringList photos = PreparerDossiers(racine.path());
    EnvironnementCorbeille env(racine / "fichier", "", racine / "travail");
    TFen_EffacerFichiers fenetre;
    fenetre._ListeFichiers = photos;
    fenetre.DansLaCorbeille = true;
    fenetre.show();
    QString question;
    QStringList boutons;
    QTimer reponse;
    reponse.setInterval(20);
    QObject::connect(&reponse, &QTimer::timeout, [&] {
        auto *m = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!m || m->objectName() != QLatin1String("QuestionCorbeilleInutilisable"))
            return;
        reponse.stop();
        question = m->text() + QLatin1Char('\n') + m->informativeText();
        QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
        m->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/suppression_sans_corbeille.png"));
        QAbstractButton *rien = nullptr;
        for (QAbstractButton *b : m->buttons()) {
            boutons << b->text();
            if (b->text() == QLatin1String("Ne rien supprimer"))
                rien = b;
        }
        ASSERT_NE(rien, nullptr);
        rien->click();
    });
    reponse.start();
    QSignalSpy fin(&fenetre, &TFen_EffacerFichiers::SuppressionTerminee);
    fenetre.Bt_Interrompre->click();
    ASSERT_TRUE(fin.count() > 0 || fin.wait(5000));
    EXPECT_TRUE(question.startsWith(QStringLiteral("La corbeille ne peut pas être utilisée : "
                                                   "aucun fichier n'a été supprimé.\nLa corbeille "
                                                   "« ")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Voulez-vous supprimer définitivement")));
    boutons.sort();
    EXPECT_EQ(boutons, (QStringList{QStringLiteral("Ne rien supprimer"),
                                    QStringLiteral("Supprimer définitivement")}));
    EXPECT_TRUE(fenetre.Lb_Fichier->text().startsWith(
        QStringLiteral("Aucun fichier n'a été supprimé : la corbeille ne peut pas être "
                       "utilisée.\nLa corbeille « ")))
        << fenetre.Lb_Fichier->text().toStdString();
    EXPECT_FALSE(fenetre.TraitementReussi);
    EXPECT_TRUE(fenetre.Supprimes().isEmpty());
    for (const QString &p : photos)
        EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
    EXPECT_TRUE(DossiersDeCorbeille(racine.path()).empty());
    EXPECT_EQ(fenetre.Bt_Interrompre->text(), QStringLiteral("Fermer"));
    QApplication::processEvents();
    fenetre.grab().save(
        QStringLiteral(VISTAREL_SCREENSHOT_DIR "/suppression_sans_corbeille_bilan.png"));
}
