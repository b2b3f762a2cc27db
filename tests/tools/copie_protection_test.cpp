// The protective copy's name, and the copy itself.
#include "tools/viewer/copie_protection.h"

#include "tests/support/test_support.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace vistarel::visionneuse;

TEST(CopieProtection, NameReplacesTheExtensionOnlyAndNeverAnExistingFile) {
    struct {
        const char *photo;
        std::vector<const char *> existants;
        const char *copie;
    } cas[] = {
        {"/p/IMG_1.JPG", {}, "/p/IMG_1-m.jpg"},
        {"/p/img.jpeg", {}, "/p/img-m.jpg"},
        {"/p/img.JPEG", {}, "/p/img-m.jpg"},
        // A folder named like a photo is left alone.
        {"/p/x.jpg/img.jpg", {}, "/p/x.jpg/img-m.jpg"},
        {"/p/a.jpg.jpg", {}, "/p/a.jpg-m.jpg"},
        // An earlier copy (perhaps edited) is kept: the next free number.
        {"/p/img.jpg", {"/p/img-m.jpg"}, "/p/img-m-2.jpg"},
        {"/p/img.jpg", {"/p/img-m.jpg", "/p/img-m-2.jpg"}, "/p/img-m-3.jpg"},
        // Not a JPEG: no copy, the photo itself is opened.
        {"/p/img.png", {}, ""},
        {"/p/x.jpg/img", {}, ""},
        {"/p/.jpg", {}, ""},
    };
    for (const auto &c : cas) {
        QSet<QString> existants;
        for (const char *e : c.existants)
            existants.insert(QString::fromUtf8(e));
        const QString nom = NomCopieProtection(
            QString::fromUtf8(c.photo), [&](const QString &p) { return existants.contains(p); });
        EXPECT_EQ(nom, QString::fromUtf8(c.copie)) << c.photo;
    }
}

TEST(CopieProtection, CopyKeepsTheEarlierCopyIntact) {
    vistarel::test::TempDir dossier;
    const auto photo = dossier / "photo.JPG";
    vistarel::test::WriteFileText(photo, "nouvelle");
    vistarel::test::WriteFileText(dossier / "photo-m.jpg", "retouche");
    const QString copie = CreerCopieProtection(QString::fromStdString(photo.string()));
    EXPECT_EQ(copie, QString::fromStdString((dossier / "photo-m-2.jpg").string()));
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "photo-m.jpg"), "retouche");
    EXPECT_EQ(vistarel::test::ReadFileText(dossier / "photo-m-2.jpg"), "nouvelle");
}
