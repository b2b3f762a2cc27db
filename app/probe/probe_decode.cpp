// vistarel-probe decode FILE OUT.pam: the picture the picture loader gives for a file, as a
// PAM file of 8-bit samples (RGB, or RGB_ALPHA when the picture has alpha); the reader's
// warnings, if any, on standard error.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"

#include "app/chargeur_images_lecteurs.h"
#include "platform/base/atomic_file.h"

#include <QFile>
#include <QImage>

#include <fmt/format.h>

#include <cstdio>
#include <cstring>

// Loads the picture, converts it to packed 8-bit samples, and builds header and pixels in one
// buffer that is written in a single call. Wrong usage returns 2, a failure to load, convert or
// write returns 1.
int ProbeDecode(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    if (args.size() != 2) {
        std::fprintf(stderr, "Utilisation : vistarel-probe decode FICHIER SORTIE.pam\n");
        return 2;
    }
    QImage image;
    QString erreur;
    QStringList avertissements;
    if (!vistarel::images::ChargerImage(CheminArgument(args[0]), image, &erreur, &avertissements)) {
        std::fprintf(stderr, "%s\n", erreur.toUtf8().constData());
        return 1;
    }
    for (const QString &avertissement : avertissements)
        std::fprintf(stderr, "Avertissement : %s\n", avertissement.toUtf8().constData());
    // This one flag sets the pixel format, the depth and the tuple type; they must agree or the
    // rows would be misread.
    const bool alpha = image.hasAlphaChannel();
    const QImage pixels =
        image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // convertToFormat gives a null image when it can't allocate.
    if (pixels.isNull()) {
        std::fprintf(stderr, "Mémoire insuffisante pour convertir l'image\n");
        return 1;
    }
    const int depth = alpha ? 4 : 3;
    std::string out =
        fmt::format("P7\nWIDTH {}\nHEIGHT {}\nDEPTH {}\nMAXVAL 255\nTUPLTYPE {}\n"
                    "ENDHDR\n",
                    pixels.width(), pixels.height(), depth, alpha ? "RGB_ALPHA" : "RGB");
    const size_t header = out.size();
    // QImage pads its lines to four bytes and PAM has no padding, hence the copy row by row: an
    // RGB row 5 pixels wide is 15 bytes here and 16 in the image. The size_t casts keep large
    // products out of int.
    const size_t rowBytes = size_t(pixels.width()) * size_t(depth);
    out.resize(header + rowBytes * size_t(pixels.height()));
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(out.data() + header + size_t(y) * rowBytes, pixels.constScanLine(y), rowBytes);
    std::string error;
    // A view on out, which must not be resized before the write.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(out.data()),
                                              out.size());
    // The output path is used by its own bytes, without passing through QString.
    if (!vistarel::files::WriteFileAtomically(args[1], bytes, &error)) {
        std::fprintf(stderr, "Impossible d'écrire « %s » : %s\n", args[1].c_str(), error.c_str());
        return 1;
    }
    return 0;
}
