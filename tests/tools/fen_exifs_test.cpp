// The EXIF window on real files: fixtures written with exiftool at test time and compared
// with exiftool's own reading (-j -n -G1), byte-patched damaged blocks, a camera's maker note
// from the corpus, the copy button and the stored settings.
#include "tools/exif_window/fen_exifs.h"

#include "metadata/maker_note_registry.h"
#include "platform/form_storage.h"
#include "tests/support/exiftool_session.h"
#include "tests/support/test_support.h"
#include "tools/exif_window/format_delphi.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

using namespace vistarel::tools;
namespace fs = std::filesystem;

namespace {

QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

std::optional<QString> Valeur(const LignesExif &lignes, const QString &legende, int apres = 0) {
    for (const LigneExif &l : lignes)
        if (l.legende.trimmed() == legende.trimmed() && apres-- == 0)
            return l.aValeur ? l.valeur : QString();
    return std::nullopt;
}

// The load-state value shown under a section title.
std::optional<QString> Etat(const LignesExif &lignes, const QString &titre) {
    for (qsizetype i = 0; i + 1 < lignes.size(); ++i)
        if (lignes[i].legende == titre && !lignes[i].aValeur)
            return lignes[i + 1].valeur;
    return std::nullopt;
}

std::string Dump(const LignesExif &lignes) {
    return TexteCopie(lignes).toStdString();
}

QJsonObject ExiftoolJson(const fs::path &fichier) {
    const auto r = vistarel::test::Exiftool({"-j", "-n", "-G1", fichier.string()});
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    return doc.array().at(0).toObject();
}

class FenExifsTest : public ::testing::Test {
protected:
    void SetUp() override {
        orvex::InitializeMetadataLibrary();
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    // A small photo with a thumbnail and the tags written by exiftool.
    fs::path Photo(const std::vector<std::string> &tags) {
        const fs::path photo = dossier_ / "photo.jpg";
        const fs::path vignette = dossier_ / "vignette.jpg";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(200, 120, 40));
        QImage petite(16, 12, QImage::Format_RGB32);
        petite.fill(QColor(20, 120, 240));
        EXPECT_TRUE(image.save(Q(photo), "JPG"));
        EXPECT_TRUE(petite.save(Q(vignette), "JPG"));
        std::vector<std::string> argv = {"-q", "-overwrite_original",
                                         "-ThumbnailImage<=" + vignette.string()};
        argv.insert(argv.end(), tags.begin(), tags.end());
        argv.push_back(photo.string());
        const auto r = vistarel::test::Exiftool(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return photo;
    }

    vistarel::test::ScopedProgramHome home_;
    vistarel::test::TempDir dossier_;
};

// Little TIFF walker over the Exif block of a JPEG, to damage it byte by byte.
class BlocExif {
public:
    explicit BlocExif(std::vector<unsigned char> octets) : o_(std::move(octets)) {
        const char entete[] = "Exif\0\0";
        const auto at = std::search(o_.begin(), o_.end(), entete, entete + 6);
        base_ = size_t(at - o_.begin()) + 6;
        grand_ = o_.at(base_) == 'M';
    }
    uint32_t Lire(size_t pos, int taille) const {
        uint32_t v = 0;
        for (int i = 0; i < taille; ++i) {
            const uint32_t b = o_.at(base_ + pos + size_t(i));
            v |= grand_ ? b << (8 * (taille - 1 - i)) : b << (8 * i);
        }
        return v;
    }
    void Ecrire(size_t pos, int taille, uint32_t v) {
        for (int i = 0; i < taille; ++i)
            o_.at(base_ + pos + size_t(i)) =
                uint8_t(grand_ ? v >> (8 * (taille - 1 - i)) : v >> (8 * i));
    }
    uint32_t Ifd0() const { return Lire(4, 4); }
    uint32_t Ifd1() const { return Lire(Ifd0() + 2 + 12 * Lire(Ifd0(), 2), 4); }
    // Position of the entry of a tag in the directory at `ifd`.
    size_t Entree(uint32_t ifd, uint16_t tag) const {
        const uint32_t n = Lire(ifd, 2);
        for (uint32_t i = 0; i < n; ++i)
            if (Lire(ifd + 2 + 12 * i, 2) == tag)
                return ifd + 2 + 12 * i;
        ADD_FAILURE() << "tag " << tag << " absent";
        return 0;
    }
    const std::vector<unsigned char> &Octets() const { return o_; }
    // The APP1 segment keeps "Exif", its two NULs, the TIFF header's first six bytes and
    // nothing more; the rest of the file follows.
    void Tronquer() {
        const size_t debutSegment = base_ - 6 - 4; // marker, length
        const size_t longueur = size_t(o_.at(debutSegment + 2)) << 8 | o_.at(debutSegment + 3);
        const size_t fin = debutSegment + 2 + longueur;
        o_.erase(o_.begin() + std::ptrdiff_t(base_ + 6), o_.begin() + std::ptrdiff_t(fin));
        const size_t nouvelle = 2 + 6 + 6;
        o_[debutSegment + 2] = uint8_t(nouvelle >> 8);
        o_[debutSegment + 3] = uint8_t(nouvelle);
    }

private:
    std::vector<unsigned char> o_;
    size_t base_ = 0;
    bool grand_ = false;
};

} // namespace

TEST_F(FenExifsTest, RowsAgreeWithExiftool) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    const fs::path photo = Photo({"-IFD0:Make=Vistarel Optique",
                                  "-IFD0:Model=Modèle 7",
                                  "-IFD0:Software=Essai",
                                  "-IFD0:ModifyDate=2020:02:29 23:59:58",
                                  "-ExifIFD:DateTimeOriginal=2021:07:14 09:05:07",
                                  "-ExifIFD:ExposureTime=0.004",
                                  "-ExifIFD:FNumber=5.6",
                                  "-ExifIFD:ExposureCompensation=-0.7",
                                  "-ExifIFD:ISO=200",
                                  "-ExifIFD:FocalLength=35",
                                  "-ExifIFD:ExposureProgram#=3",
                                  "-IFD0:Orientation#=6",
                                  "-IFD0:XResolution=300",
                                  "-IFD0:YResolution=300",
                                  "-IFD0:ResolutionUnit#=2",
                                  "-GPS:GPSLatitude=48.858222",
                                  "-GPS:GPSLatitudeRef=N",
                                  "-GPS:GPSLongitude=2.2945",
                                  "-GPS:GPSLongitudeRef=W",
                                  "-GPS:GPSAltitude=35.5",
                                  "-GPS:GPSAltitudeRef#=0",
                                  "-IFD1:Orientation#=1"});
    const QJsonObject oracle = ExiftoolJson(photo);
    ASSERT_FALSE(oracle.isEmpty());

    TFen_Exifs fenetre;
    fenetre.setFichierImage(Q(photo));
    const LignesExif &l = fenetre.LignesStandard();
    const QString sep = QStringLiteral(",");
    const auto g = [&](const char *cle) {
        return FormatG(oracle.value(QLatin1String(cle)).toDouble(), sep);
    };
    const auto texte = [&](const char *cle) { return oracle.value(QLatin1String(cle)).toString(); };
    const auto date = [&](const char *cle) {
        return DateHeureLongue(
            QDateTime::fromString(texte(cle), QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    };

    EXPECT_EQ(Valeur(l, QStringLiteral("Ordre des Bits")),
              texte("File:ExifByteOrder").startsWith(QLatin1String("MM"))
                  ? QStringLiteral("Big endian")
                  : QStringLiteral("Small endian"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Fabriquant")), texte("IFD0:Make")) << Dump(l);
    EXPECT_EQ(Valeur(l, QStringLiteral("Modèle")), texte("IFD0:Model"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Software")), texte("IFD0:Software"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Date/Heure")), date("IFD0:ModifyDate"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Date/Heure prise de vue")),
              date("ExifIFD:DateTimeOriginal"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Date/Heure prise de vue")),
              QStringLiteral("mercredi 14 juillet 2021 à 09:05:07"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Temps d'exposition")),
              g("ExifIFD:ExposureTime") + QStringLiteral(" secondes"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Temps d'exposition")), QStringLiteral("0,004 secondes"));
    EXPECT_EQ(Valeur(l, QStringLiteral("F number")), g("ExifIFD:FNumber") + QLatin1Char(' '));
    EXPECT_EQ(Valeur(l, QStringLiteral("Focale")), g("ExifIFD:FocalLength") + QLatin1Char(' '));
    EXPECT_EQ(Valeur(l, QStringLiteral("Compensation d'exposition")),
              g("ExifIFD:ExposureCompensation"));
    EXPECT_EQ(Valeur(l, QStringLiteral("ISO speed rating(s)")),
              QString::number(oracle.value(QLatin1String("ExifIFD:ISO")).toInt()));
    EXPECT_EQ(Valeur(l, QStringLiteral("Programme d'exposition")),
              TexteCode(TableCodes::ProgrammeExposition,
                        oracle.value(QLatin1String("ExifIFD:ExposureProgram")).toInt()));
    EXPECT_EQ(Valeur(l, QStringLiteral("Orientation")),
              TexteCode(TableCodes::Orientation,
                        oracle.value(QLatin1String("IFD0:Orientation")).toInt()));
    EXPECT_EQ(Valeur(l, QStringLiteral("Orientation")), QStringLiteral("Rotation de 90°"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Résolution")),
              g("IFD0:XResolution") + QStringLiteral(" x ") + g("IFD0:YResolution") +
                  QStringLiteral(" inches"));
    EXPECT_EQ(Valeur(l, QStringLiteral("GPS altitude")),
              g("GPS:GPSAltitude") + QStringLiteral(" mètres au dessus du niveau de la mer"));
    // The coordinates in their own text form: degrees, minutes, seconds and the hemisphere.
    for (const auto &[legende, cle] : {std::pair{"GPS latitude", "GPS:GPSLatitude"},
                                       std::pair{"GPS longitude", "GPS:GPSLongitude"}}) {
        const QString v = Valeur(l, QString::fromLatin1(legende)).value_or(QString());
        const QStringList parts = v.left(v.size() - 1).split(QLatin1Char(','));
        ASSERT_EQ(parts.size(), 3) << v.toStdString();
        const auto frac = [](const QString &t) {
            const QStringList nd = t.split(QLatin1Char('/'));
            return nd.size() == 2 ? nd[0].toDouble() / nd[1].toDouble() : t.toDouble();
        };
        const double degres = frac(parts[0]) + frac(parts[1]) / 60 + frac(parts[2]) / 3600;
        EXPECT_NEAR(degres, oracle.value(QLatin1String(cle)).toDouble(), 1e-6) << v.toStdString();
    }
    EXPECT_TRUE(
        Valeur(l, QStringLiteral("GPS longitude")).value_or(QString()).endsWith(QLatin1Char('W')));
    EXPECT_EQ(Valeur(l, QStringLiteral("Thumbnail orientation")),
              TexteCode(TableCodes::Orientation,
                        oracle.value(QLatin1String("IFD1:Orientation")).toInt()));
    for (const char *titre : {" IFD Principal", "Exif sub-IFD", "GPS sub-IFD", "Thumbnail IFD"})
        EXPECT_EQ(Etat(l, QString::fromLatin1(titre)), QStringLiteral("Oui")) << titre << Dump(l);

    EXPECT_EQ(fenetre.Label1->text(), QStringLiteral("Thumbnail :"));
    ASSERT_FALSE(fenetre.ImageTh->pixmap().isNull());
    EXPECT_EQ(fenetre.ImageTh->pixmap().size(), QSize(16, 12));
    EXPECT_EQ(fenetre.LignesProprietaire(),
              (LignesExif{{QStringLiteral("Pas de MakerNote"), {}, false}}));
    EXPECT_EQ(fenetre.Lv_Standard->topLevelItemCount(), l.size());
    EXPECT_EQ(fenetre.Lv_Standard->topLevelItem(1)->text(0), QStringLiteral("   Ordre des Bits"));

    // Saved for people to look at.
    const QString dossier =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(dossier);
    fenetre.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fenetre.Lv_Standard->columnWidth(0) + fenetre.Lv_Standard->columnWidth(1),
              std::max(500, fenetre.Lv_Standard->viewport()->width()));
    fenetre.grab().save(dossier + QStringLiteral("/fen_exifs.png"));
}

TEST_F(FenExifsTest, DamagedBlocksShowTheirLoadState) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    const fs::path photo = Photo({"-IFD0:Make=Vistarel", "-ExifIFD:ExposureTime=0.01",
                                  "-ExifIFD:FNumber=4", "-ExifIFD:ISO=100"});
    const BlocExif original(vistarel::test::ReadFileBytes(photo));

    const struct {
        const char *nom;
        std::function<void(BlocExif &)> abimer;
        const char *titre;
        const char *etat;
    } cas[] = {
        {"thumbnail offset past the block",
         [](BlocExif &b) { b.Ecrire(b.Entree(b.Ifd1(), 513) + 8, 4, 0x00FFFF00); }, "Thumbnail IFD",
         "Non : mauvais image offset"},
        {"first directory past the block", [](BlocExif &b) { b.Ecrire(4, 4, 0x00FFFF00); },
         " IFD Principal", "Non : mauvais IFD offset"},
        {"entry count past the block", [](BlocExif &b) { b.Ecrire(b.Ifd0(), 2, 0x7FFF); },
         " IFD Principal", "Non : mauvais tag count, un ou plus de mauvais headers de tag"},
        {"one value past the block",
         [](BlocExif &b) { b.Ecrire(b.Entree(b.Ifd0(), 271) + 4, 4, 0x0FFFFFFF); },
         " IFD Principal", "Non : un ou plus de mauvais headers de tag"},
        // The data object rejects these blocks; the light reader accepts them.
        {"TIFF header destroyed", [](BlocExif &b) { b.Ecrire(2, 2, 0x1234); }, " IFD Principal",
         "Non : mauvais IFD offset"},
        {"block cut after its header", [](BlocExif &b) { b.Tronquer(); }, " IFD Principal",
         "Non : mauvais IFD offset"},
    };
    for (const auto &c : cas) {
        BlocExif b = original;
        c.abimer(b);
        const fs::path abime = dossier_ / "abime.jpg";
        vistarel::test::WriteFileBytes(abime, b.Octets());
        TFen_Exifs fenetre;
        fenetre.setFichierImage(Q(abime));
        const LignesExif &l = fenetre.LignesStandard();
        EXPECT_EQ(Etat(l, QString::fromLatin1(c.titre)), QString::fromUtf8(c.etat)) << c.nom << "\n"
                                                                                    << Dump(l);
        EXPECT_TRUE(fenetre.Bt_CopierClipBoard->isEnabled()) << c.nom;
        EXPECT_TRUE(fenetre.TexteACopier().startsWith(QStringLiteral("Général\r\n"))) << c.nom;
    }
}

TEST_F(FenExifsTest, NoExifAndUnreadableFiles) {
    const fs::path photo = dossier_ / "nue.jpg";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    ASSERT_TRUE(image.save(Q(photo), "JPG"));
    for (const fs::path &f : {photo, dossier_ / "absente.jpg", dossier_.path()}) {
        TFen_Exifs fenetre;
        fenetre.setFichierImage(Q(f));
        EXPECT_EQ(fenetre.LignesStandard(),
                  (LignesExif{{QStringLiteral("Pas de metadata Exif trouvée"), {}, false}}));
        EXPECT_EQ(fenetre.LignesProprietaire(),
                  (LignesExif{{QStringLiteral("Pas de MakerNote"), {}, false}}));
        EXPECT_FALSE(fenetre.Bt_CopierClipBoard->isEnabled());
        EXPECT_EQ(fenetre.Label1->text(), QStringLiteral("Pas de Thumbnail dans les Exif."));
    }
}

TEST_F(FenExifsTest, CopiesThePageShownAsTabSeparatedCrLfText) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    const fs::path photo = Photo({"-IFD0:Make=Vistarel", "-ExifIFD:FNumber=2.8"});
    TFen_Exifs fenetre;
    fenetre.setFichierImage(Q(photo));
    fenetre.PageControl1->setCurrentIndex(0);
    ASSERT_TRUE(fenetre.Bt_CopierClipBoard->isEnabled());
    fenetre.Bt_CopierClipBoard->click();
    const QString copie = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copie, TexteCopie(fenetre.LignesStandard()));
    EXPECT_TRUE(copie.startsWith(QStringLiteral("Général\r\n   Ordre des Bits\t")))
        << copie.toStdString();
    EXPECT_TRUE(copie.contains(QStringLiteral("\r\n   Fabriquant\tVistarel\r\n")));
    EXPECT_TRUE(copie.contains(QStringLiteral("\r\n   F number\t2,8 \r\n")));
    EXPECT_TRUE(copie.endsWith(QStringLiteral("\r\n")));
    EXPECT_FALSE(copie.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
    // The maker-note page of a photo without one: nothing to copy.
    fenetre.PageControl1->setCurrentIndex(1);
    EXPECT_FALSE(fenetre.Bt_CopierClipBoard->isEnabled());
    fenetre.PageControl1->setCurrentIndex(0);
    EXPECT_TRUE(fenetre.Bt_CopierClipBoard->isEnabled());
}

TEST_F(FenExifsTest, StoresColumnsAndButtonPosition) {
    const QString ini = Q(home_.path() / "VistarelV6.ini");
    {
        vistarel::platform::FormStorage stockage(ini);
        TFen_Exifs fenetre(nullptr, &stockage);
        EXPECT_EQ(fenetre.Lv_Standard->columnWidth(0), 200);
        EXPECT_GE(fenetre.width(), 650);
        EXPECT_GE(fenetre.height(), 310);
        EXPECT_EQ(fenetre.minimumSize(), QSize(650, 310));
        fenetre.Lv_Standard->setColumnWidth(0, 260);
        fenetre.accept();
    }
    vistarel::platform::FormStorage relu(ini);
    EXPECT_EQ(
        relu.readStringList(QStringLiteral("Fen_Exifs"), QStringLiteral("Lv_Standard_Columns"))
            .value(0),
        QStringLiteral("260"));
    EXPECT_TRUE(
        relu.hasKey(QStringLiteral("Fen_Exifs"), QStringLiteral("Bt_CopierClipBoard_Left")));
    TFen_Exifs fenetre(nullptr, &relu);
    EXPECT_EQ(fenetre.Lv_Standard->columnWidth(0), 260);
    // A width below the minimum is not restored as such.
    relu.writeStringList(QStringLiteral("Fen_Exifs"), QStringLiteral("Lv_Standard_Columns"),
                         {QStringLiteral("20"), QStringLiteral("20")});
    TFen_Exifs etroite(nullptr, &relu);
    EXPECT_EQ(etroite.Lv_Standard->columnWidth(0), 200);
}

TEST_F(FenExifsTest, CanonMakerNoteFromTheCorpus) {
    VISTAREL_REQUIRE_CORPUS(canon, "metadata/Canon.jpg");
    VISTAREL_REQUIRE_TOOL("exiftool");
    TFen_Exifs fenetre;
    fenetre.setFichierImage(Q(canon));
    const LignesExif &l = fenetre.LignesProprietaire();
    EXPECT_EQ(Valeur(l, QStringLiteral("Type")), QStringLiteral("Canon")) << Dump(l);
    EXPECT_EQ(Valeur(l, QStringLiteral("Ordre des Bits")), QStringLiteral("Small endian"));
    EXPECT_EQ(Valeur(l, QStringLiteral("Changé normalement")), QStringLiteral("Oui"));
    const QJsonObject oracle = ExiftoolJson(canon);
    const MakerNotesIni ini = MakerNotesIni::DepuisOctets(MakerNotesIniRessource());
    // Elements of the camera settings, by their place in the structure.
    const struct {
        int element;
        const char *cle;
    } reglages[] = {{1, "Canon:MacroMode"},      {3, "Canon:Quality"},
                    {4, "Canon:CanonFlashMode"}, {5, "Canon:ContinuousDrive"},
                    {7, "Canon:FocusMode"},      {17, "Canon:MeteringMode"}};
    int verifies = 0;
    for (const auto &r : reglages) {
        if (!oracle.contains(QLatin1String(r.cle)))
            continue;
        const QString section = QStringLiteral("TCanonMakerNote.$0001(%1)").arg(r.element);
        const QString brut = QString::number(oracle.value(QLatin1String(r.cle)).toInt() & 0xFFFF);
        EXPECT_EQ(Valeur(l, ini.LireTexte(section, QStringLiteral("TagDescription"))),
                  ini.LireTexte(section, brut, brut))
            << r.cle << "\n"
            << Dump(l);
        ++verifies;
    }
    EXPECT_GE(verifies, 4);
    EXPECT_EQ(Valeur(l, QStringLiteral("Nom du propriétaire")),
              oracle.value(QLatin1String("Canon:OwnerName")).toString());
    EXPECT_EQ(Valeur(l, QStringLiteral("Version du firmware")),
              oracle.value(QLatin1String("Canon:CanonFirmwareVersion")).toString());
    fenetre.PageControl1->setCurrentIndex(1);
    EXPECT_TRUE(fenetre.Bt_CopierClipBoard->isEnabled());
    const QString captures =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
    QDir().mkpath(captures);
    fenetre.show();
    QCoreApplication::processEvents();
    fenetre.grab().save(captures + QStringLiteral("/fen_exifs_canon.png"));
    EXPECT_TRUE(fenetre.TexteACopier().startsWith(QStringLiteral("Général\r\n   Type\tCanon\r\n")));
    EXPECT_TRUE(fenetre.TexteACopier().contains(QStringLiteral("\r\nTags\r\n")));
}

// Every camera file of the corpus, and the files made to crash readers, open without
// letting an exception out.
TEST_F(FenExifsTest, CorpusFilesNeverEscape) {
    VISTAREL_REQUIRE_CORPUS(dossier, "metadata");
    int fichiers = 0;
    TFen_Exifs fenetre;
    for (const char *sous : {"metadata", "photos", "formats"}) {
        if (!fs::exists(*dossier_root / sous))
            continue;
        for (const fs::path &f : vistarel::test::FilesWithExtensions(
                 *dossier_root / sous, {".jpg", ".jpeg", ".tif", ".tiff", ".psd"})) {
            fenetre.setFichierImage(Q(f));
            EXPECT_FALSE(fenetre.LignesStandard().isEmpty()) << f;
            EXPECT_FALSE(fenetre.LignesProprietaire().isEmpty()) << f;
            ++fichiers;
        }
    }
    EXPECT_GT(fichiers, 100);
}

// Nikon notes without a header of their own take the tag descriptions of the Nikon notes
// with one ("UseTagsFrom"); the texts are those exiftool reads.
TEST_F(FenExifsTest, NikonMakerNotesFromTheCorpus) {
    VISTAREL_REQUIRE_CORPUS(dossier, "metadata");
    VISTAREL_REQUIRE_TOOL("exiftool");
    const struct {
        const char *fichier;
        const char *type;
        std::vector<std::pair<const char *, const char *>> champs;
    } cas[] = {
        {"Nikon.jpg",
         "NikonType2",
         {{"Qualité", "Nikon:Quality"},
          {"Balance des blancs", "Nikon:WhiteBalance"},
          {"Choix de la sensibilité ISO", "Nikon:ISOSelection"}}},
        {"NikonD70.jpg",
         "NikonType3",
         {{"Qualité", "Nikon:Quality"}, {"N° de série de l'appareil", "Nikon:SerialNumber"}}},
    };
    for (const auto &c : cas) {
        const fs::path f = dossier / c.fichier;
        if (!fs::exists(f))
            continue;
        TFen_Exifs fenetre;
        fenetre.setFichierImage(Q(f));
        const LignesExif &l = fenetre.LignesProprietaire();
        EXPECT_EQ(Valeur(l, QStringLiteral("Type")), QString::fromLatin1(c.type)) << Dump(l);
        const QJsonObject oracle = ExiftoolJson(f);
        for (const auto &[legende, cle] : c.champs) {
            ASSERT_TRUE(oracle.contains(QLatin1String(cle))) << cle;
            EXPECT_EQ(Valeur(l, QString::fromUtf8(legende)).value_or(QString()).trimmed(),
                      oracle.value(QLatin1String(cle)).toVariant().toString().trimmed())
                << c.fichier << " " << legende << "\n"
                << Dump(l);
        }
    }
}

// Camera files of the corpus: the fields exiftool also reads agree with it. exiftool gives
// numbers to ten significant digits and texts without their trailing blanks.
TEST_F(FenExifsTest, CorpusFieldsAgreeWithExiftool) {
    VISTAREL_REQUIRE_CORPUS(dossier, "metadata");
    VISTAREL_REQUIRE_TOOL("exiftool");
    int compares = 0;
    TFen_Exifs fenetre;
    for (const fs::path &f : vistarel::test::FilesWithExtensions(dossier, {".jpg"})) {
        const QJsonObject oracle = ExiftoolJson(f);
        fenetre.setFichierImage(Q(f));
        const LignesExif &l = fenetre.LignesStandard();
        const auto ligne = [&](const char *legende) {
            return Valeur(l, QString::fromUtf8(legende)).value_or(QStringLiteral("<absent>"));
        };
        const auto texte = [&](const char *legende, const char *cle) {
            if (!oracle.contains(QLatin1String(cle)))
                return;
            EXPECT_EQ(ligne(legende).trimmed().toStdString(),
                      oracle.value(QLatin1String(cle)).toVariant().toString().toStdString())
                << f << " " << legende;
            ++compares;
        };
        // Numbers shown with "%g", then the suffix.
        const auto nombres = [&](const char *legende, std::vector<const char *> cles,
                                 const QString &suffixe) {
            for (const char *cle : cles)
                if (!oracle.value(QLatin1String(cle)).isDouble())
                    return;
            const QString v = ligne(legende);
            EXPECT_TRUE(v.endsWith(suffixe)) << f << " " << legende << ": " << v.toStdString();
            const QStringList parts =
                v.left(v.size() - suffixe.size()).split(QStringLiteral(" x "));
            ASSERT_EQ(parts.size(), qsizetype(cles.size())) << f << " " << v.toStdString();
            for (size_t i = 0; i < cles.size(); ++i) {
                const double attendu = oracle.value(QLatin1String(cles[i])).toDouble();
                bool ok = false;
                const double lu = QString(parts[qsizetype(i)])
                                      .replace(QLatin1Char(','), QLatin1Char('.'))
                                      .toDouble(&ok);
                EXPECT_TRUE(ok) << f << " " << legende << ": " << v.toStdString();
                EXPECT_NEAR(lu, attendu, 1e-9 * std::max(1.0, std::fabs(attendu)))
                    << f << " " << legende;
            }
            ++compares;
        };
        texte("Fabriquant", "IFD0:Make");
        texte("Modèle", "IFD0:Model");
        if (oracle.contains(QLatin1String("ExifIFD:DateTimeOriginal"))) {
            const QDateTime d = QDateTime::fromString(
                oracle.value(QLatin1String("ExifIFD:DateTimeOriginal")).toString().left(19),
                QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            EXPECT_EQ(ligne("Date/Heure prise de vue"),
                      d.isValid() ? DateHeureLongue(d) : QStringLiteral("<absent>"))
                << f;
            ++compares;
        }
        nombres("Temps d'exposition", {"ExifIFD:ExposureTime"}, QStringLiteral(" secondes"));
        nombres("F number", {"ExifIFD:FNumber"}, QStringLiteral(" "));
        nombres("Focale", {"ExifIFD:FocalLength"}, QStringLiteral(" "));
        if (oracle.contains(QLatin1String("IFD0:Orientation"))) {
            EXPECT_EQ(ligne("Orientation"),
                      TexteCode(TableCodes::Orientation,
                                oracle.value(QLatin1String("IFD0:Orientation")).toInt()))
                << f;
            ++compares;
        }
        const int unite = oracle.value(QLatin1String("IFD0:ResolutionUnit")).toInt(1);
        nombres("Résolution", {"IFD0:XResolution", "IFD0:YResolution"},
                unite == 2   ? QStringLiteral(" inches")
                : unite == 3 ? QStringLiteral(" centimetres")
                             : QStringLiteral(" "));
        nombres("GPS altitude", {"GPS:GPSAltitude"},
                oracle.value(QLatin1String("GPS:GPSAltitudeRef")).toInt() == 1
                    ? QStringLiteral(" mètres au dessous du niveau de la mer")
                    : QStringLiteral(" mètres au dessus du niveau de la mer"));
    }
    EXPECT_GT(compares, 100);
}
