// Fixtures of the thumbnail-cell tests, made by ImageMagick, exiftool and ffmpeg at test time:
// photos with and without EXIF and thumbnail, PNG, TIFF, an editor document, videos.
#pragma once

#include "app/utilitaires.h"
#include "browser/thumbnails/chargement_apercu.h"
#include "tests/app/app_test_helpers.h"
#include "tests/support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <fstream>

namespace vistarel::test::apercu {

using vistarel::test::Q;
using vistarel::test::RunCommand;

using vistarel::test::Q;
using vistarel::test::RunCommand;

// ASSERT_EQ needs a void function and leaves only this one: a failed command is reported with its
// command line and error output, but the caller goes on to its next step.
inline void Executer(const std::vector<std::string> &argv) {
    const auto r = RunCommand(argv);
    std::string ligne;
    for (const auto &a : argv)
        ligne += a + " ";
    ASSERT_EQ(r.exitCode, 0) << ligne << ": " << r.err;
}

// Fixtures shared by the tests of this file, made once.
class Fixtures {
public:
    // The object is built at the first call and lives until the process ends, so the tests of a
    // process share one folder. Tests that change or delete a file work on a copy.
    static Fixtures &Get() {
        static Fixtures f;
        return f;
    }
    // This form gives a path for commands and streams, the one below a QString for Qt calls.
    // Neither looks whether the file exists.
    std::filesystem::path operator/(const std::string &nom) const { return dir_.path() / nom; }
    QString operator[](const std::string &nom) const { return Q(dir_.path() / nom); }
    const std::filesystem::path &path() const { return dir_.path(); }

    // A JPEG of the size, without metadata.
    void Jpeg(const std::string &nom, int largeur, int hauteur) {
        // The "jpg:" prefix sets the format whatever the name says; avec_piv.PIV depends on it to
        // hold a JPEG.
        Executer({"convert", "-size", std::to_string(largeur) + "x" + std::to_string(hauteur),
                  "gradient:blue-yellow", "-quality", "80", "jpg:" + (*this / nom).string()});
    }
    // The file must exist already. Without -overwrite_original, exiftool would leave a copy of the
    // old file in the shared folder. A value with a space, such as a date and time, stays one
    // argument.
    void Exif(const std::string &nom, std::vector<std::string> etiquettes) {
        std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original"};
        argv.insert(argv.end(), etiquettes.begin(), etiquettes.end());
        argv.push_back((*this / nom).string());
        Executer(argv);
    }
    // One second of a generated pattern, 10 frames of 320x240, with a fixed creation time so that
    // the date does not depend on the day of the run.
    void Video(const std::string &nom) {
        Executer({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=320x240:rate=10", "-t", "1", "-metadata",
                  "creation_time=2024-05-01T14:03:22Z", (*this / nom).string()});
    }

private:
    vistarel::test::TempDir dir_;
};

inline bool OutilsPresents() {
    using vistarel::test::ToolAvailable;
    return ToolAvailable("convert") && ToolAvailable("exiftool") && ToolAvailable("ffmpeg");
}

// Three statements with the last semicolon left to the caller, so it cannot be the body of an if
// without braces.
#define EXIGER_OUTILS()                                                                            \
    VISTAREL_REQUIRE_TOOL("convert");                                                              \
    VISTAREL_REQUIRE_TOOL("exiftool");                                                             \
    VISTAREL_REQUIRE_TOOL("ffmpeg")

inline TOptionsApercu Options() {
    TOptionsApercu o;
    // Extensions are written in capitals and without the dot, while the fixture files have theirs
    // in small letters.
    o.ExtensionsPhotos = {QStringLiteral("JPG"),     QStringLiteral("JPEG"), QStringLiteral("PSD"),
                          QStringLiteral("PNG"),     QStringLiteral("TIF"),  QStringLiteral("TIFF"),
                          QStringLiteral("AFPHOTO"), QStringLiteral("TGA"),  QStringLiteral("PCX")};
    o.ExtensionsRaw = {QStringLiteral("RW2"), QStringLiteral("CR2"), QStringLiteral("NEF")};
    // A new QImage has undefined pixels, so both icons are filled. Plain colours do the job
    // without the program's resources.
    o.IconeSansExif = QImage(160, 120, QImage::Format_RGB32);
    o.IconeSansExif.fill(Qt::darkGray);
    o.IconeFilm = QImage(158, 150, QImage::Format_ARGB32_Premultiplied);
    o.IconeFilm.fill(Qt::black);
    return o;
}

// The tools the loader runs, as the program finds them, in a program folder of the test's own.
class OutilsProgramme {
public:
    // A tool that is not asked for gets an empty path, which lets a test run as if it were not
    // installed. ffmpeg has to be chosen; exiftool is left out by default.
    explicit OutilsProgramme(bool ffmpeg, bool exiftool = false) {
        RepertoireAppli = Q(home_.path()) + QLatin1Char('/');
        CheminFFMpeg = ffmpeg ? TrouverOutil(RepertoireAppli, QStringLiteral("ffmpeg")) : QString();
        CheminExifTool =
            exiftool ? TrouverOutil(RepertoireAppli, QStringLiteral("exiftool")) : QString();
    }
    // The body runs before home_ is destroyed, so the global paths are emptied while their folder
    // still exists.
    ~OutilsProgramme() {
        CheminFFMpeg.clear();
        CheminExifTool.clear();
    }
    const std::filesystem::path &home() const { return home_.path(); }

private:
    vistarel::test::ScopedProgramHome home_;
};

// Makes the shared fixtures once per process; false when a tool is missing.
inline bool PreparerFixtures() {
    static bool fait = false;
    if (fait)
        return true;
    // With a tool missing, fait stays false and the next call looks again.
    if (!OutilsPresents())
        return false;
    // Set before the commands run, so they are started once at most in a process.
    fait = true;
    auto &f = Fixtures::Get();
    // Made first because exif_vignette.jpg embeds it below. Its plain red cannot be confused with
    // the blue and yellow gradient of the photos.
    Executer({"convert", "-size", "160x120", "xc:red", (f / "vignette.jpg").string()});
    f.Jpeg("sans_exif.jpg", 1600, 1200);
    f.Jpeg("exif_sans_vignette.jpg", 1600, 1200);
    f.Exif("exif_sans_vignette.jpg",
           {"-Model=TestCam", "-ExifImageWidth=1600", "-ExifImageHeight=1200"});
    f.Jpeg("exif_vignette.jpg", 1600, 1200);
    // The "<=" form makes exiftool read the tag's value from a file. The W reference puts the
    // longitude west, so 2.3522 stands for -2.3522 degrees.
    f.Exif("exif_vignette.jpg",
           {"-Model=TestCam", "-DateTimeOriginal=2024:05:01 14:03:22", "-ExifImageWidth=1600",
            "-ExifImageHeight=1200", "-ThumbnailImage<=" + (f / "vignette.jpg").string(),
            "-GPSLatitude=48.8566", "-GPSLatitudeRef=N", "-GPSLongitude=2.3522",
            "-GPSLongitudeRef=W"});
    // A quarter of each side, 1600x1200 to 400x300, keeps the proportions; the extension of the
    // target chooses the format, here and for the next four.
    Executer({"convert", (f / "sans_exif.jpg").string(), "-resize", "400x300",
              (f / "image.png").string()});
    Executer({"convert", (f / "sans_exif.jpg").string(), "-resize", "400x300",
              (f / "image.tif").string()});
    Executer({"convert", (f / "sans_exif.jpg").string(), "-resize", "400x300",
              (f / "image.psd").string()});
    Executer({"convert", (f / "sans_exif.jpg").string(), "-resize", "400x300",
              (f / "image.tga").string()});
    Executer({"convert", (f / "sans_exif.jpg").string(), "-resize", "400x300",
              (f / "image.pcx").string()});
    // An editor document: its own bytes, then the PNG preview at its end.
    {
        // After 4096 filler bytes the PNG signature sits at offset 4096, so reading from the start
        // of the file finds no picture. The block closes the stream, and so flushes it, before the
        // file is used.
        std::ofstream doc(f / "document.afphoto", std::ios::binary);
        doc << std::string(4096, '\x5a');
        const auto png = vistarel::test::ReadFileBytes(f / "image.png");
        doc.write(reinterpret_cast<const char *>(png.data()), std::streamsize(png.size()));
    }
    f.Video("clip.mp4");
    f.Video("avec_piv.mp4");
    // Same base name as the video above, which makes it the picture that goes with it.
    f.Jpeg("avec_piv.PIV", 320, 240);
    vistarel::test::WriteFileText(f / "notes.txt", "pas une image");
    // Plain text under a video extension, for a file whose content does not keep the promise of
    // its name.
    vistarel::test::WriteFileText(f / "casse.mp4", "pas une vidéo");
    return true;
}

// Builds the path only; the file is there once PreparerFixtures has succeeded.
inline QString Ext(const std::string &nom) {
    return Fixtures::Get()[nom];
}

} // namespace vistarel::test::apercu
