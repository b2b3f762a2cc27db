// The main window's commands without the window: the map address, the transfer into the
// PhotoBox folder, ejecting a drive, the removable drives, the contact sheet's formats and
// painting, and printing onto a PDF checked with poppler's tools.
#include "browser/commands/adresse_carte.h"
#include "browser/commands/ejection.h"
#include "browser/commands/impression_photos.h"
#include "browser/commands/planche_contact.h"
#include "browser/commands/transfert_photobox.h"
#include "platform/photo_printing.h"
#include "platform/removable_drives.h"
#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLocale>
#include <QPrinter>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vistarel::test::MakeWithMagick;
using vistarel::test::QPath;
using vistarel::test::ReadFileText;
using vistarel::test::RunCommand;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;

// --- The map

TEST(AdresseCarte, PlaceAddressWithoutTheLocale) {
    // The French locale writes decimal commas; the address must not.
    const char *avant = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer into storage that a later setlocale call may overwrite, so the
    // name is copied into a string before the locale changes.
    const std::string ancienne = avant ? avant : "C";
    // Where fr_FR.UTF-8 is not installed this call fails and leaves LC_NUMERIC alone; the QLocale
    // default below then carries the French comma by itself.
    std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    struct Cas {
        const char *lat, *lon, *position;
    };
    const Cas cas[] = {
        {"48,8566", "2,3522", "48.8566,2.3522"},       // the user's decimal comma
        {"48.8566", "2.3522", "48.8566,2.3522"},       // already a point
        {"-33,8568", "151,2153", "-33.8568,151.2153"}, // south
        {"40.7128", "-74.006", "40.7128,-74.006"},     // west
        {"33,8568 S", "70,5 W", "-33.8568,-70.5"},     // hemisphere letters
        {"0", "0", "0,0"},
    };
    for (const Cas &c : cas) {
        // The flag picks the axis and with it the range: "91" is refused below as a latitude,
        // while 151,2153 is accepted here as a longitude.
        const auto lat = vistarel::browser::LireCoordonnee(QString::fromUtf8(c.lat), true);
        const auto lon = vistarel::browser::LireCoordonnee(QString::fromUtf8(c.lon), false);
        ASSERT_TRUE(lat && lon) << c.lat << " " << c.lon;
        const std::string p = c.position;
        // The position appears twice in the address, so the first row must give
        // "place/48.8566,2.3522/@48.8566,2.3522,1538m". A comma from either locale would turn two
        // numbers into four.
        EXPECT_EQ(vistarel::browser::AdresseCarte(*lat, *lon).toString().toStdString(),
                  "https://www.google.com/maps/place/" + p + "/@" + p + ",1538m/data=!3m1!1e3")
            << c.lat << " " << c.lon;
    }
    // In order: empty, not a number, beyond 90 degrees, two separators, and a sign with no digits.
    // Each must give a result that tests false, not a zero coordinate.
    for (const char *faux : {"", "abc", "91", "1,2,3", "+"})
        EXPECT_FALSE(vistarel::browser::LireCoordonnee(QString::fromUtf8(faux), true)) << faux;
    EXPECT_FALSE(vistarel::browser::LireCoordonnee(QStringLiteral("181"), false));
    // Both settings belong to the whole process and would otherwise leak into the tests that run
    // after this one.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, ancienne.c_str());
}

// --- The transfer to PhotoBox

TEST(TransfertPhotoBox, NameClashesGetASuffixAndFailuresAreReported) {
    TempDir t;
    fs::create_directories(t / "a");
    fs::create_directories(t / "b");
    fs::create_directories(t / "box");
    WriteFileText(t / "a" / "IMG_1.jpg", "premiere photo");
    WriteFileText(t / "b" / "IMG_1.jpg", "seconde photo, autre dossier");
    WriteFileText(t / "a" / "IMG_2.jpg", "troisieme");
    // The upper-case extension checks that ListerJpeg ignores case when it looks for earlier
    // transfers.
    WriteFileText(t / "box" / "ancien.JPG", "transfert precedent");
    // A file of the folder the user was not asked about: it stays.
    WriteFileText(t / "a" / "notes.txt", "à copier");
    WriteFileText(t / "box" / "notes.txt", "à garder");
    const QString absent = QPath(t / "a" / "disparu.jpg");
    const QString dossier = QPath(t / "box");

    // Listed before the transfer, because this is the list of files it removes from the folder;
    // taken afterwards it would hold the new copies too. notes.txt must stay out of it.
    const QStringList anciens = vistarel::browser::ListerJpeg(dossier);
    ASSERT_EQ(anciens, QStringList{QPath(t / "box" / "ancien.JPG")});
    // The order counts: the first IMG_1.jpg takes the plain name and the second gets the suffix.
    // The missing file sits between them to show that one failure does not stop the copies after
    // it.
    const QStringList fichiers{QPath(t / "a" / "IMG_1.jpg"), absent, QPath(t / "b" / "IMG_1.jpg"),
                               QPath(t / "a" / "IMG_2.jpg"), QPath(t / "a" / "notes.txt")};
    const auto bilan = vistarel::browser::TransfererVersPhotoBox(fichiers, dossier, anciens, false);

    // The old JPEG goes because it was in the list handed over, even though one of the new files
    // failed.
    EXPECT_FALSE(fs::exists(t / "box" / "ancien.JPG"));
    EXPECT_FALSE(bilan.Complet());
    // Five files asked for, one without a source: four copies and one failure. The size of the
    // failure list is an ASSERT because front() on an empty list is undefined.
    EXPECT_EQ(bilan.Copies.size(), 4);
    ASSERT_EQ(bilan.Echecs.size(), 1);
    EXPECT_EQ(bilan.Echecs.front().first, absent);
    EXPECT_EQ(bilan.Echecs.front().second, QStringLiteral("Fichier source introuvable"));
    EXPECT_EQ(ReadFileText(t / "box" / "notes.txt"), "à garder");
    // Every copy is byte-identical to its source, none overwritten by its namesake.
    const std::pair<fs::path, fs::path> copies[] = {
        {t / "a" / "IMG_1.jpg", t / "box" / "IMG_1.jpg"},
        {t / "b" / "IMG_1.jpg", t / "box" / "IMG_1-0001.jpg"},
        {t / "a" / "IMG_2.jpg", t / "box" / "IMG_2.jpg"},
        {t / "a" / "notes.txt", t / "box" / "notes-0001.txt"},
    };
    // cmp exits with 0 only for identical contents; a difference or a missing copy gives another
    // code, so this also proves that the suffixed names exist.
    for (const auto &[source, copie] : copies)
        EXPECT_EQ(RunCommand({"cmp", source.string(), copie.string()}).exitCode, 0) << copie;
    // Two files at the start, minus ancien.JPG, plus four copies makes five. A leftover temporary
    // file would break the count.
    EXPECT_EQ(vistarel::test::EntryCount(t / "box"), 5u);

    const QString texte = vistarel::browser::TexteBilanTransfert(bilan);
    // The report has to give the count, the renamed copies and the failed file, and leave out the
    // sentence ruled out at the end, which does not fit a partial transfer.
    EXPECT_TRUE(texte.contains(QStringLiteral("4 fichier(s) sur 5"))) << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("notes-0001.txt"))) << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("disparu.jpg"))) << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("IMG_1-0001.jpg"))) << texte.toStdString();
    EXPECT_FALSE(texte.contains(QStringLiteral("ont été copiées dans le répertoire pour leur")));
}

// --- Ejecting a drive

TEST(Ejection, UnmountsEveryVolumeThenPowersOffWithoutForce) {
    struct Cas {
        // An index into the sequence of commands: 0 and 1 are the unmounts of the two volumes, 2
        // is the power-off.
        int echecA; // the call that fails, -1 for none
        bool reussi;
        const char *extrait;
    };
    const Cas cas[] = {{-1, true, "peut être retiré"},
                       {0, false, "n'a pas pu être démonté"},
                       {2, false, "n'a pas pu être mis hors tension"}};
    vistarel::platform::RemovableDrive disque;
    disque.disk = QStringLiteral("/dev/sdb");
    disque.devices = {QStringLiteral("/dev/sdb1"), QStringLiteral("/dev/sdb2")};
    disque.mountPoints = {QStringLiteral("/media/u/A"), QStringLiteral("/media/u/B")};
    for (const Cas &c : cas) {
        QList<QStringList> appels;
        // Stands in for running the tool: it records the arguments and returns a prepared result,
        // so no real device is touched. Started and finished stay true, which leaves the exit code
        // as the sign of failure.
        const auto executer = [&](const QString &, const QStringList &arguments) {
            vistarel::platform::ConsoleResult r;
            r.started = true;
            r.finished = true;
            // appels does not hold the current call yet, so its size is that call's index.
            // Appending before this line would shift every failure by one: echecA 0 would never
            // match.
            r.exitCode = int(appels.size()) == c.echecA ? 1 : 0;
            if (r.exitCode)
                r.errors = "target is busy";
            appels << arguments;
            return r;
        };
        const auto resultat = vistarel::browser::EjecterDisque(
            disque, QStringLiteral("/usr/bin/udisksctl"), executer);
        EXPECT_EQ(resultat.Reussi, c.reussi);
        EXPECT_TRUE(resultat.Message.contains(QString::fromUtf8(c.extrait)))
            << resultat.Message.toStdString();
        // Checked in the failing cases too, where a retry with force after "target is busy" would
        // show up.
        for (const QStringList &a : appels) {
            EXPECT_FALSE(a.contains(QStringLiteral("-f")) || a.contains(QStringLiteral("--force")));
        }
        if (c.echecA < 0) {
            // ASSERT, because the lines below index the list. The order is the point: power may go
            // only once both volumes are unmounted.
            ASSERT_EQ(appels.size(), 3);
            EXPECT_EQ(appels[0].first(), QStringLiteral("unmount"));
            EXPECT_TRUE(appels[0].contains(QStringLiteral("/dev/sdb1")));
            EXPECT_TRUE(appels[1].contains(QStringLiteral("/dev/sdb2")));
            EXPECT_EQ(appels[2].first(), QStringLiteral("power-off"));
            // QStringList::contains compares whole arguments, so "/dev/sdb1" would not satisfy
            // this. The power-off targets the disk, the unmounts its partitions.
            EXPECT_TRUE(appels[2].contains(QStringLiteral("/dev/sdb")));
        } else {
            // Nothing runs after the failing call. With echecA 0 there is one call: the second
            // volume stays mounted and the power stays on. With 2 there are three.
            EXPECT_EQ(appels.size(), c.echecA + 1);
        }
    }
    // An empty tool path must come back as a failed result.
    EXPECT_FALSE(vistarel::browser::EjecterDisque(disque, QString(), {}).Reussi);
}

TEST(DisquesAmovibles, RemovableOrUsbDisksOnly) {
    // A folder shaped like the kernel's /sys/class/block: links to each device's folder.
    TempDir t;
    const fs::path dev = t / "devices";
    // Builds one disk: its folder with the "removable" flag, a subfolder per partition holding a
    // "partition" file, and a link in "block" to each. The place in the device tree comes from
    // chemin, which is how a USB disk is told apart.
    const auto disque = [&](const std::string &chemin, const std::string &nom, bool amovible,
                            std::vector<std::string> partitions) {
        const fs::path d = dev / chemin / nom;
        fs::create_directories(d);
        WriteFileText(d / "removable", amovible ? "1\n" : "0\n");
        fs::create_directory_symlink(d, t / "block" / nom);
        for (const std::string &p : partitions) {
            fs::create_directories(d / p);
            WriteFileText(d / p / "partition", "1\n");
            fs::create_directory_symlink(d / p, t / "block" / p);
        }
    };
    // Has to come before the first call to disque, since the links are created inside this folder.
    fs::create_directories(t / "block");
    // One disk per case: sda is neither removable nor under a USB path and must be left out; sdb
    // has the flag at 0 but sits under usb2; mmcblk0 is not USB but has the flag at 1.
    disque("pci0/ata1", "sda", false, {"sda1", "sda2"});
    disque("pci0/usb2/2-1", "sdb", false, {"sdb1"});
    disque("pci0/mmc0", "mmcblk0", true, {"mmcblk0p1", "mmcblk0p2"});
    // The card's second partition is listed before its first, so the order checked below cannot
    // simply be the order of the mounts. tmpfs has no block device behind it.
    const QList<vistarel::platform::MountEntry> montages{
        {QStringLiteral("/dev/sda1"), QStringLiteral("/")},
        {QStringLiteral("/dev/sda2"), QStringLiteral("/home")},
        {QStringLiteral("/dev/sdb1"), QStringLiteral("/media/u/USB")},
        {QStringLiteral("/dev/mmcblk0p2"), QStringLiteral("/media/u/CARTE2")},
        {QStringLiteral("/dev/mmcblk0p1"), QStringLiteral("/media/u/CARTE1")},
        {QStringLiteral("tmpfs"), QStringLiteral("/tmp")},
    };
    const auto disques = vistarel::platform::RemovableDrives(montages, QPath(t / "block"));
    ASSERT_EQ(disques.size(), 2);
    // The card comes first although sdb1 is mounted ahead of it in the list. Its two partitions
    // are gathered into one drive, so that they are ejected together.
    EXPECT_EQ(disques[0].disk, QStringLiteral("/dev/mmcblk0"));
    EXPECT_EQ(disques[0].caption(), QStringLiteral("/media/u/CARTE1 + /media/u/CARTE2"));
    EXPECT_EQ(disques[0].devices,
              (QStringList{QStringLiteral("/dev/mmcblk0p1"), QStringLiteral("/dev/mmcblk0p2")}));
    EXPECT_EQ(disques[1].disk, QStringLiteral("/dev/sdb"));
    // sdb and mmcblk0 are still in the folder here, so an empty result also shows that a drive
    // with no mounted volume is not reported.
    EXPECT_TRUE(vistarel::platform::RemovableDrives({montages[0]}, QPath(t / "block")).isEmpty());
}

// --- Contact sheets

TEST(PlancheContact, FormatFollowsTheExtension) {
    VISTAREL_REQUIRE_TOOL("identify");
    TempDir t;
    // Width and height differ so that a swap of the two would show in the size check.
    QImage planche(40, 30, QImage::Format_ARGB32_Premultiplied);
    planche.fill(Qt::darkGreen);
    struct Cas {
        const char *nom;
        int type;
        const char *ecrit, *magick;
    };
    // A known extension wins over the type: "d.png" stays PNG with type 4. Otherwise the type
    // decides, 2 for PNG, 3 for BMP, 4 for JPEG, and its extension is added after the name:
    // "f.txt" becomes "f.txt.jpg", never a replaced ".txt".
    const Cas cas[] = {
        {"a.jpg", 1, "a.jpg", "JPEG"}, {"b.PNG", 1, "b.PNG", "PNG"},
        {"c.bmp", 2, "c.bmp", "BMP"},  {"d.png", 4, "d.png", "PNG"},
        {"e", 4, "e.jpg", "JPEG"},     {"f.txt", 4, "f.txt.jpg", "JPEG"},
        {"g", 2, "g.png", "PNG"},      {"h.tif", 3, "h.tif.bmp", "BMP"},
    };
    for (const Cas &c : cas) {
        const auto format = vistarel::browser::FormatPlanche(QPath(t / c.nom), c.type);
        EXPECT_EQ(format.Chemin, QPath(t / c.ecrit)) << c.nom;
        QString erreur;
        ASSERT_TRUE(vistarel::browser::EnregistrerPlanche(planche, format, &erreur))
            << erreur.toStdString();
        // The answer reads like "BMP3 40 30". The checks cut it at the first digit or space for
        // the format, "BMP", and at the first space for the size, " 40 30".
        const auto r = RunCommand({"identify", "-format", "%m %w %h", (t / c.ecrit).string()});
        // ImageMagick names Qt's BMP "BMP3" (its header version).
        EXPECT_EQ(r.out.substr(0, r.out.find_first_of("0123456789 ")), c.magick) << c.nom;
        EXPECT_EQ(r.out.substr(r.out.find(' ')), " 40 30") << c.nom;
    }
}

// A folder of solid-colour photos, one per colour.
QStringList PhotosUnies(const TempDir &t, const std::vector<std::string> &couleurs,
                        const std::string &taille = "120x80", const std::string &ext = "png") {
    // Paths come back in the order of the colours, which lets the tests use one index for both
    // lists.
    QStringList fichiers;
    for (size_t i = 0; i < couleurs.size(); ++i) {
        const fs::path f = t / ("p" + std::to_string(i) + "." + ext);
        // EXPECT and not ASSERT: a fatal assertion returns from the function without a value,
        // which a function returning a list cannot do.
        EXPECT_TRUE(MakeWithMagick({"-size", taille, "xc:" + couleurs[i]}, f));
        fichiers << QPath(f);
    }
    return fichiers;
}

} // namespace

namespace vistarel::test {

// The page count pdfinfo reads in a PDF; -1 when it cannot.
int PagesPdf(const fs::path &pdf) {
    const auto info = RunCommand({"pdfinfo", pdf.string()});
    const auto debut = info.out.find("Pages:");
    if (info.exitCode != 0 || debut == std::string::npos)
        return -1;
    // Skips the six characters of "Pages:"; atoi then passes over the padding and stops at the end
    // of the line, so "Pages:          2" gives 2.
    return std::atoi(info.out.c_str() + debut + 6);
}

} // namespace vistarel::test

namespace {

using vistarel::test::PagesPdf;

// Compares channel by channel and ignores alpha. With a tolerance of 8, (250, 5, 0) still counts
// as #ff0000, but (240, 0, 0) does not. Scaling and JPEG compression make exact equality too
// strict.
bool Proche(QRgb a, const QColor &b, int tolerance) {
    return std::abs(qRed(a) - b.red()) <= tolerance &&
           std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(PlancheContact, PaintedFromTheFramesNotTheScreen) {
    VISTAREL_REQUIRE_TOOL("convert");
    TempDir t;
    const std::vector<std::string> couleurs{"#ff0000", "#00ff00", "#0000ff", "#ffff00"};
    const QStringList fichiers = PhotosUnies(t, couleurs);
    // A window on top of everything, of a colour no photo has.
    QWidget dessus;
    dessus.setStyleSheet(QStringLiteral("background: #ff00ff"));
    dessus.setAutoFillBackground(true);
    dessus.setGeometry(0, 0, 2000, 2000);
    dessus.show();

    vistarel::browser::TPlancheHorsEcran planche(2, 2, ApMoyen);
    TOptionsApercu options;
    options.ExtensionsPhotos = {QStringLiteral("PNG")};
    QList<TApercuCharge> charges;
    for (const QString &f : fichiers)
        charges << ChargerApercu(f, options);
    // The predicate is true for the second photo alone; its cell must pass the same colour check
    // as the other three.
    planche.Remplir(charges, [&](const QString &f) { return f == fichiers[1]; });
    const QImage image = planche.Dessiner();
    ASSERT_FALSE(image.isNull());
    image.save(QPath(t / "planche.png"));
    // Each photo's colour fills the middle of its cell, in reading order.
    const int l = image.width() / 2, h = image.height() / 2;
    // Cell i lies in column i % 2 and row i / 2: i = 2 is the left cell of the second row and must
    // be blue.
    for (int i = 0; i < 4; ++i) {
        const QColor attendu(QString::fromStdString(couleurs[size_t(i)]));
        int trouves = 0;
        for (int y = (i / 2) * h; y < (i / 2 + 1) * h; ++y)
            for (int x = (i % 2) * l; x < (i % 2 + 1) * l; ++x)
                trouves += Proche(image.pixel(x, y), attendu, 8);
        // More than a tenth of the cell is enough, since the photo need not fill it. In a cell of
        // 200 by 150 that means over 3000 pixels.
        EXPECT_GT(trouves, l * h / 10) << "case " << i;
    }
    // Magenta anywhere would mean pixels taken from the window on top. ASSERT stops at the first
    // one instead of reporting each pixel.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_FALSE(Proche(image.pixel(x, y), QColor(0xff, 0x00, 0xff), 4)) << x << "," << y;
}

// --- Printing

TEST(ImpressionPhotos, PrintableFilesByExtension) {
    // The filter goes by extension in any case, keeps the given order, and drops TIFF along with
    // the videos.
    const QStringList fichiers{QStringLiteral("/a/x.JPG"), QStringLiteral("/a/y.jpeg"),
                               QStringLiteral("/a/z.tif"), QStringLiteral("/a/v.mp4"),
                               QStringLiteral("/a/w.Png"), QStringLiteral("/a/u.bmp")};
    EXPECT_EQ(vistarel::browser::FichiersImprimables(fichiers),
              (QStringList{QStringLiteral("/a/x.JPG"), QStringLiteral("/a/y.jpeg"),
                           QStringLiteral("/a/w.Png"), QStringLiteral("/a/u.bmp")}));
    EXPECT_TRUE(vistarel::browser::FichiersImprimables(
                    {QStringLiteral("/a/z.TIFF"), QStringLiteral("/a/v.mov")})
                    .isEmpty());
}

TEST(ImpressionPhotos, PagesAndPlacementOnPdf) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("pdfinfo");
    VISTAREL_REQUIRE_TOOL("pdftoppm");
    TempDir t;
    const std::vector<std::string> couleurs{"#ff0000", "#00ff00", "#0000ff", "#ffff00", "#00ffff"};
    QStringList fichiers = PhotosUnies(t, couleurs, "120x80", "jpg");
    WriteFileText(t / "casse.jpg", "pas une photo");
    // A .jpg by name that cannot be decoded, placed in the middle: it must not leave an empty
    // cell, or the colours after it would no longer match their cells on the first page.
    fichiers.insert(2, QPath(t / "casse.jpg"));

    struct Cas {
        int parPage;
        int pages;
    };
    // Five readable photos give 5, 2 and 1 pages. If the broken file took a place, one per page
    // would give 6.
    for (const Cas c : {Cas{1, 5}, Cas{4, 2}, Cas{6, 1}}) {
        const fs::path pdf = t / ("sortie" + std::to_string(c.parPage) + ".pdf");
        QPrinter imprimante(QPrinter::HighResolution);
        imprimante.setOutputFormat(QPrinter::PdfFormat);
        imprimante.setOutputFileName(QPath(pdf));
        imprimante.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch a device pixel is one point, so the layout's points can be used
        // below without conversion.
        imprimante.setResolution(72);
        vistarel::platform::PrintLayout mise;
        mise.photosPerPage = c.parPage;
        const auto rapport = vistarel::platform::PrintPhotos(
            imprimante, fichiers, mise, vistarel::browser::ChargerPhotoImpression);
        EXPECT_EQ(rapport.pages, c.pages);
        EXPECT_EQ(rapport.printed.size(), 5);
        EXPECT_EQ(rapport.skipped, QStringList{QPath(t / "casse.jpg")});
        // Counts the pages really in the file, apart from what the report says. The printer object
        // still exists here, so PrintPhotos must have finished the PDF before returning.
        EXPECT_EQ(PagesPdf(pdf), c.pages);
        if (c.parPage != 4)
            continue;
        // The first page, rendered by poppler: each cell's middle shows its photo.
        ASSERT_EQ(RunCommand({"pdftoppm", "-r", "36", "-f", "1", "-l", "1", "-png", pdf.string(),
                              (t / "page").string()})
                      .exitCode,
                  0);
        // pdftoppm adds the page number to the prefix; with a two-page document it has a single
        // digit.
        QImage page(QPath(t / "page-1.png"));
        ASSERT_FALSE(page.isNull());
        // The cells are computed from an origin at the corner of the printable area, while the
        // rendered image covers the whole paper. The margin in zone.topLeft() is therefore added
        // back to each centre.
        const QRectF zone = imprimante.pageLayout().paintRectPoints();
        const auto cellules =
            vistarel::platform::PageCells(QRectF(QPointF(0, 0), zone.size()), 4, 0.1 * 72);
        ASSERT_EQ(cellules.size(), 4);
        // Points to pixels of a 36 dpi image: a centre at (300, 400) is read at pixel (150, 200).
        const qreal echelle = 36.0 / 72.0;
        for (int i = 0; i < 4; ++i) {
            const QPointF centre = (cellules[i].center() + zone.topLeft()) * echelle;
            // A wider tolerance than for the contact sheet, as the colours have been through JPEG
            // and then poppler's rendering.
            EXPECT_TRUE(Proche(page.pixel(centre.toPoint()),
                               QColor(QString::fromStdString(couleurs[size_t(i)])), 24))
                << "case " << i << " " << std::hex << page.pixel(centre.toPoint());
        }
    }
}

TEST(ImpressionPhotos, NothingReadableMeansNoPage) {
    TempDir t;
    WriteFileText(t / "casse.jpg", "x");
    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setOutputFormat(QPrinter::PdfFormat);
    imprimante.setOutputFileName(QPath(t / "vide.pdf"));
    const auto rapport = vistarel::platform::PrintPhotos(imprimante, {QPath(t / "casse.jpg")}, {},
                                                         vistarel::browser::ChargerPhotoImpression);
    EXPECT_EQ(rapport.pages, 0);
    // Starting a painter on a PDF printer creates its file, so printing must not begin before a
    // first photo has loaded.
    EXPECT_FALSE(fs::exists(t / "vide.pdf"));
}

} // namespace

namespace {

// Looks for the probe beside the running test binary, whatever the current directory. If the link
// cannot be read the path is empty and the bare name "vistarel-probe" remains.
std::string Probe() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

// The probe's sheet and print, checked by ImageMagick and poppler.
TEST(ProbeCommandes, ContactSheetAndPrint) {
    VISTAREL_REQUIRE_TOOL("convert");
    VISTAREL_REQUIRE_TOOL("identify");
    VISTAREL_REQUIRE_TOOL("pdfinfo");
    TempDir t;
    const QStringList photos = PhotosUnies(t, {"#ff0000", "#00ff00", "#0000ff"}, "120x80", "jpg");
    std::vector<std::string> fichiers;
    for (const QString &p : photos)
        fichiers.push_back(p.toStdString());

    // Three photos on a grid of four cells: a sheet that is not full must still be written.
    std::vector<std::string> planche{
        Probe(), "contact-sheet", "--out", (t / "sheet").string(), "--cols", "2", "--rows", "2"};
    planche.insert(planche.end(), fichiers.begin(), fichiers.end());
    const auto r = RunCommand(planche);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // No known extension: JPEG under ".jpg".
    const auto id = RunCommand({"identify", "-format", "%m", (t / "sheet.jpg").string()});
    EXPECT_EQ(id.out, "JPEG") << r.out;

    std::vector<std::string> impression{Probe(),      "print", "--pdf", (t / "o.pdf").string(),
                                        "--per-page", "2"};
    impression.insert(impression.end(), fichiers.begin(), fichiers.end());
    // This file is never created. The print must still succeed and name it in its output.
    impression.push_back((t / "video.mp4").string());
    const auto p = RunCommand(impression);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    // Three photos at two per page make two pages; the count is then confirmed on the PDF itself.
    EXPECT_NE(p.out.find("\"pages\":2"), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("video.mp4"), std::string::npos) << p.out;
    EXPECT_EQ(PagesPdf(t / "o.pdf"), 2);
}

} // namespace
