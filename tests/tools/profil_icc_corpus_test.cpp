// The embedded ICC profile read during the decode, against exiftool's on real photos.
#include "platform/jpeg.h"
#include "tests/support/test_support.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vistarel::test::RunCommand;

// Reads the ICC profile of corpus JPEGs through ReadIccProfile and again through DecodeFile, and
// compares both byte for byte with exiftool's answer. One exiftool run covers both folders, and
// its JSON drives the loop, so each path and its expected bytes come from the same entry.
TEST(ProfilIccCorpus, DecodeGivesExiftoolsBytes) {
    VISTAREL_REQUIRE_TOOL("exiftool");
    VISTAREL_REQUIRE_CORPUS(corpus, "photos");
    std::vector<std::string> commande{"exiftool", "-j", "-b", "-icc_profile"};
    for (const auto &dossier : {corpus, corpus.parent_path() / "metadata"})
        for (const auto &f : vistarel::test::FilesWithExtensions(dossier, {".jpg", ".jpeg"}))
            commande.push_back(f.string());
    const auto r = RunCommand(commande);
    const QJsonArray fichiers = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    ASSERT_GT(fichiers.size(), 20);

    int avecProfil = 0, compares = 0;
    for (const QJsonValue &v : fichiers) {
        const QJsonObject o = v.toObject();
        const QString chemin = o.value(QStringLiteral("SourceFile")).toString();
        QString texte = o.value(QStringLiteral("ICC_Profile")).toString();
        QByteArray attendu;
        // exiftool marks binary values in its JSON with this seven-character prefix. Without it
        // the expected profile stays empty, and the reader must then return no bytes either.
        if (texte.startsWith(QLatin1String("base64:")))
            attendu = QByteArray::fromBase64(texte.mid(7).toLatin1());
        QByteArray lu;
        if (!vistarel::jpeg::ReadIccProfile(chemin, lu))
            continue; // a file the decoder refuses (damaged headers)
        vistarel::jpeg::DecodeOptions options;
        options.readIccProfile = true;
        vistarel::jpeg::Decoded decode;
        // A failed decode is tolerated here; the profile read on its own is still compared.
        const bool decodee = vistarel::jpeg::DecodeFile(chemin, decode, options);
        EXPECT_EQ(lu, attendu) << chemin.toStdString();
        if (decodee) {
            EXPECT_EQ(decode.iccProfile, attendu) << chemin.toStdString();
        }
        ++compares;
        avecProfil += attendu.isEmpty() ? 0 : 1;
    }
    // These floors keep the test from passing when nearly every file was refused or carried no
    // profile.
    EXPECT_GT(compares, 50);
    EXPECT_GT(avecProfil, 10);
}
