/*
 * Reads a JPEG's size and block size through libjpeg's header parser. The library's default
 * reaction to a fatal error is to end the program, so a jump back into LireEnteteJpeg replaces it;
 * success and failure then share the same cleanup.
 */
#include "tools/sortie_photo/entete_jpeg.h"
#include "platform/file_names.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

using vistarel::platform::PathBytes;

namespace vistarel::outils {

namespace {

struct Erreur {
    // Must stay the first member: libjpeg keeps a pointer to it alone, and Sortir casts that
    // pointer back to the whole structure.
    jpeg_error_mgr mgr;
    std::jmp_buf saut;
};

void Sortir(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Erreur *>(info->err)->saut, 1);
}

void Silence(j_common_ptr, int) {}

} // namespace

std::optional<TEnteteJpeg> LireEnteteJpeg(const QString &chemin) {
    std::FILE *fichier = std::fopen(PathBytes(chemin).constData(), "rb");
    if (!fichier)
        return std::nullopt;
    // Zeroed so that the destroy call below finds nothing to release if creation itself fails.
    jpeg_decompress_struct info{};
    Erreur erreur{};
    info.err = jpeg_std_error(&erreur.mgr);
    erreur.mgr.error_exit = Sortir;
    erreur.mgr.emit_message = Silence;
    std::optional<TEnteteJpeg> resultat;
    if (setjmp(erreur.saut) == 0) {
        jpeg_create_decompress(&info);
        jpeg_stdio_src(&info, fichier);
        if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK && info.image_width > 0 &&
            info.image_height > 0) {
            TEnteteJpeg e;
            e.taille = QSize(int(info.image_width), int(info.image_height));
            // A single-component picture is coded in plain 8 x 8 blocks whatever its factors.
            const int h = info.num_components == 1 ? 1 : info.max_h_samp_factor;
            const int v = info.num_components == 1 ? 1 : info.max_v_samp_factor;
            // Factors of 2 across and 1 down give blocks of 16 x 8.
            e.bloc = QSize(8 * h, 8 * v);
            resultat = e;
        }
    }
    jpeg_destroy_decompress(&info);
    std::fclose(fichier);
    return resultat;
}

} // namespace vistarel::outils
