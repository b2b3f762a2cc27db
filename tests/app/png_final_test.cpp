/*
 * Checks that extraction copies the last PNG signature found at offset 8 or later, with the bytes
 * after it, to a byte array or an open device. Small generated PNGs are joined to filler that
 * cannot contain a signature, so each test knows the exact offset to expect. The inputs run from
 * table cases read with several block sizes, through a picture that must decode and a 3 MiB
 * document, to an absent file and a destination that refuses writes.
 */
#include "app/png_final.h"

#include "tests/support/pixel_oracle.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>

using namespace vistarel::test;
namespace fs = std::filesystem;

namespace {

const std::string kSignature = "\x89PNG\r\n\x1a\n";

std::string Png(QColor couleur, int largeur) {
    QImage image(largeur, 5, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets.toStdString();
}

// Bytes with no PNG signature in them.
std::string Remplissage(size_t taille, char graine) {
    // Bytes stay below 120, while a signature starts with 0x89, which is 137, so filler can
    // neither hold a signature nor begin one. With seed 'a' (97) the first two bytes are 97 and
    // 128 % 120 = 8.
    std::string s(taille, '\0');
    for (size_t i = 0; i < taille; ++i)
        s[i] = char((i * 31 + size_t(graine)) % 120);
    return s;
}

struct Cas {
    const char *nom;
    std::string contenu;
    // Without a value, the call must return false and write nothing.
    std::optional<size_t> trouve; // offset of the expected hit
};

std::vector<Cas> LesCas() {
    const std::string png1 = Png(Qt::red, 7), png2 = Png(Qt::blue, 9);
    const std::string debut = Remplissage(300, 'a');
    std::vector<Cas> cas;
    cas.push_back({"sans signature", Remplissage(5000, 'b'), std::nullopt});
    // The later picture must win, so the expected offset skips the 300 filler bytes, the first PNG
    // and the 77 bytes between them.
    cas.push_back({"deux PNG ajoutés", debut + png1 + Remplissage(77, 'c') + png2,
                   debut.size() + png1.size() + 77});
    cas.push_back({"signature à l'offset 8", "DOCUMENT" + png1, 8});
    cas.push_back({"signature à l'offset 7", "DOCUMEN" + png1, std::nullopt});
    cas.push_back({"PNG ordinaire", png1, std::nullopt});
    // Eight bytes of prefix and eight of signature make the shortest file that can give a hit; one
    // byte less in the next case gives none.
    cas.push_back({"16 octets", "DOCUMENT" + kSignature, 8});
    cas.push_back({"15 octets", "DOCUMEN" + kSignature, std::nullopt});
    cas.push_back({"signature tout au bout", debut + kSignature, debut.size()});
    cas.push_back({"signature tronquée au bout", debut + kSignature.substr(0, 7), std::nullopt});
    return cas;
}

} // namespace

// Every case with block sizes that put block edges everywhere, a signature straddling them.
TEST(ExtrairePngFinal, TableDeCasQuelleQueSoitLaTailleDesBlocs) {
    TempDir dir;
    for (const Cas &c : LesCas()) {
        const fs::path fichier = dir / "document.afphoto";
        WriteFileText(fichier, c.contenu);
        // Sizes 1 and 3 are shorter than the 8-byte signature, so a match has to be pieced
        // together from several blocks.
        for (std::int64_t bloc : {std::int64_t(1), std::int64_t(3), std::int64_t(8),
                                  std::int64_t(13), std::int64_t(1) << 20}) {
            SCOPED_TRACE(std::string(c.nom) + " bloc " + std::to_string(bloc));
            // Bytes already in the destination show that output is appended and that a miss leaves
            // them alone.
            QByteArray sortie("avant");
            const bool ok = ExtrairePngFinal(sortie, QPath(fichier), bloc);
            EXPECT_EQ(ok, c.trouve.has_value());
            const std::string attendu = c.trouve ? c.contenu.substr(*c.trouve) : std::string();
            EXPECT_EQ(sortie.toStdString(), "avant" + attendu);
        }
    }
}

// The later of two appended pictures is the one found, and it decodes.
TEST(ExtrairePngFinal, LaDernierePngSeDecode) {
    TempDir dir;
    const fs::path fichier = dir / "document.af";
    WriteFileText(fichier, Remplissage(1000, 'x') + Png(Qt::red, 7) + Png(Qt::blue, 9));
    QBuffer sortie;
    sortie.open(QIODevice::WriteOnly);
    ASSERT_TRUE(ExtrairePngFinal(sortie, QPath(fichier)));
    QImage image;
    ASSERT_TRUE(image.loadFromData(sortie.data(), "PNG"));
    EXPECT_EQ(image.width(), 9);
    EXPECT_EQ(image.pixel(0, 0), QColor(Qt::blue).rgb());
}

// A document larger than one block with the signature across the 1 MiB block edge counted
// from the end, and a hit more than a block away from the end.
TEST(ExtrairePngFinal, GrandDocumentBlocParDefaut) {
    TempDir dir;
    const size_t mio = size_t(1) << 20;
    const std::string png = Png(Qt::green, 11);
    for (size_t reculDepuisLaFin : {mio + 4, 2 * mio + 100}) {
        SCOPED_TRACE(reculDepuisLaFin);
        // The signature starts at size - reculDepuisLaFin.
        std::string contenu = Remplissage(3 * mio, 'q');
        // Overwriting eight bytes keeps the size at 3 MiB. With mio + 4, the signature has four
        // bytes on each side of the first block edge from the end.
        contenu.replace(contenu.size() - reculDepuisLaFin, kSignature.size(), kSignature);
        const fs::path fichier = dir / "grand.afphoto";
        WriteFileText(fichier, contenu);
        QByteArray sortie;
        ASSERT_TRUE(ExtrairePngFinal(sortie, QPath(fichier)));
        EXPECT_EQ(size_t(sortie.size()), reculDepuisLaFin);
        EXPECT_TRUE(sortie.startsWith(QByteArray::fromStdString(kSignature)));
    }
}

TEST(ExtrairePngFinal, FichierAbsentOuDestinationFermee) {
    TempDir dir;
    QByteArray sortie;
    EXPECT_FALSE(ExtrairePngFinal(sortie, QPath(dir / "absent.afphoto")));
    EXPECT_TRUE(sortie.isEmpty());
    // This document has a valid hit at offset 8, so only the closed destination can explain the
    // failure.
    WriteFileText(dir / "doc.af", "DOCUMENT" + Png(Qt::red, 3));
    QBuffer fermee; // never opened: every write fails
    EXPECT_FALSE(ExtrairePngFinal(fermee, QPath(dir / "doc.af")));
}
