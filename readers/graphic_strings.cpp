/*
 * Holds the numbered texts in one constant array and hands out views of them by number. Numbers
 * start at 1 and array places at 0, so the lookup checks the range and then takes one off: entry
 * 63 is place 62. FormatGraphicString fetches its patterns through the same lookup. A text's
 * position is its number, and readers cite bare numbers such as 40 or 63, so the order matters as
 * much as the wording.
 */
#include "readers/graphic_strings.h"

namespace vistarel::readers {

namespace {

// A text put in the middle renumbers all that follow it. Entry 57 is two adjacent literals that
// join into one; a comma between them would make one entry too many and not compile. A comma lost
// between two entries joins them, and the array still compiles with its last place empty. Patterns
// are parsed at run time, and fmt throws when a caller gives fewer arguments than there are `{}`
// places.
constexpr std::array<std::string_view, kGraphicStringCount> kTable = {
    // 1: all-formats entry of the file filters; 2: an extension registered twice
    "Toutes les images",
    "L'extension de fichier image « {} » est déjà enregistrée.",
    // 3..39: format descriptions
    "Images bitmap Windows",
    "Images bitmap compressées RLE",
    "Images bitmap indépendantes du périphérique",
    "Images PostScript encapsulé",
    "Icônes",
    "Métafichiers Windows",
    "Métafichiers Windows améliorés",
    "Images JPEG",
    "Images JPEG",
    "Images JPE",
    "Images JFIF",
    "Images Truevision Targa",
    "Images TIFF",
    "Images TIFF",
    "Images TIF",
    "Télécopies TIFF",
    "Images SGI",
    "Images SGI en couleurs vraies",
    "Images ZSoft Paintbrush",
    "Captures d'écran Word 5",
    "Images Alias/Wavefront",
    "Images SGI en couleurs vraies avec transparence",
    "Images SGI en noir et blanc",
    "Images Photoshop",
    "Images bitmap portables",
    "Images couleur portables (PPM)",
    "Images en niveaux de gris portables (PGM)",
    "Images noir et blanc portables (PBM)",
    "Animations Autodesk",
    "Images Kodak Photo-CD",
    "Images GIF CompuServe",
    "Images Dr. Halo",
    "Images Paint Shop Pro",
    "Cadres Paint Shop Pro",
    "Tubes Paint Shop Pro",
    "Images PNG (Portable Network Graphics)",
    "Images Arts & Letters",
    // 40: data not of the reader's format
    "Ce fichier n'est pas une image au format {} ou il est endommagé.",
    // 41, 42: bound checks and pixel budget
    "Les données de l'image sont tronquées ou endommagées.",
    "L'image est trop grande pour être chargée.",
    // 43, 44
    "Profondeur de couleur ou organisation des plans non prise en charge (format {}).",
    "Les données de l'image {} s'arrêtent avant la fin de l'image.",
    // 45: file error
    "Impossible de lire le fichier « {} ».",
    // 46: unsupported compression (description, format name)
    "{}non prise en charge dans les images {}.",
    // 47..51
    "Somme de contrôle incorrecte dans l'image {}.",
    "Erreur de décompression dans l'image {}.",
    "Les données compressées de l'image {} ne correspondent pas à sa taille.",
    "Palette de taille incorrecte dans l'image {}.",
    "L'image PNG contient un bloc indispensable inconnu.",
    // 52: PSD structure
    "Structure de fichier Photoshop incorrecte.",
    // 53: no reader
    "Format d'image inconnu.",
    // 54: description of an unsupported compression, completed by entry 46
    "La méthode de compression est ",
    // 55, 56
    "Format d'image non pris en charge.",
    "Image endommagée.",
    // 57..62: colour manager
    "Conversion de couleurs impossible : la source et la cible n'ont pas le même type de "
    "canaux.",
    "Aucune conversion de couleurs ne correspond à cette organisation des pixels.",
    "Le nombre de bits par échantillon doit être compris entre 1 et 16.",
    "Le nombre d'échantillons par pixel doit être compris entre 1 et 4.",
    "Le sous-échantillonnage des couleurs doit valoir 1, 2 ou 4.",
    "Le sous-échantillonnage vertical ne peut pas dépasser le sous-échantillonnage horizontal.",
    // 63..66: progress
    "Chargement de l'image…",
    "Lecture des calques…",
    "Décodage de l'image Photo-CD…",
    "Transfert des données de l'image…",
    // 67: zlib
    "La décompression zlib n'a pas pu démarrer ou se terminer.",
    // 68..73: JPEG decoder of the TIFF reader
    "Données JPEG tronquées.",
    "Données JPEG endommagées.",
    "En-tête de trame ou de balayage JPEG incorrect.",
    "Précision d'échantillon JPEG non prise en charge.",
    "Facteurs d'échantillonnage JPEG incorrects.",
    "Marqueur ou table JPEG incorrects.",
    // 74, 75: writing a picture
    "Erreur d'écriture de l'image.",
    "L'image est vide : il n'y a rien à enregistrer.",
};

} // namespace

// The views point at string literals, so they stay valid for the whole run and can be kept without
// copying.
std::string_view GraphicString(int entry) {
    // Entries 0 and 76 both give an empty view, which as a pattern formats to an empty message.
    if (entry < 1 || entry > kGraphicStringCount)
        return {};
    return kTable[size_t(entry - 1)];
}

} // namespace vistarel::readers
