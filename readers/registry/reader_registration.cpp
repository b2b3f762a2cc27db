/*
 * Fills the registry from one fixed table, after taking the platform's classes out of the loader.
 * Each row names its class by a slot, and RegisterImageReaders turns the slot into a class address
 * when it runs, because the platform's classes are only known then. Descriptions come from the
 * message table by number.
 */
#include "readers/registry/reader_registration.h"

#include "readers/graphic_strings.h"
#include "readers/png/png_graphic.h"
#include "readers/psd/psd_graphic.h"
#include "readers/tiff/tiff_graphic.h"

namespace vistarel::readers {

namespace {

// The values index the classes array in RegisterImageReaders, so both must keep the same order.
enum ClassSlot { kBitmap, kIcon, kMetafile, kJpeg, kTIFF, kEPS, kPSD, kPNG };

struct Registration {
    const char *extension;
    ClassSlot slot;
    TFormatTypes types;
    int common, individual; // message table entries; 0 for none
};

// In this order; the formats whose readers this library does not have yet keep the
// platform's classes.
constexpr Registration kRegistrations[] = {
    {"bmp", kBitmap, ftRaster | ftEnableSaving, 3, 0},
    {"ico", kIcon, ftRaster, 7, 0},
    {"wmf", kMetafile, ftVector | ftEnableSaving, 8, 0},
    {"emf", kMetafile, ftVector | ftEnableSaving, 8, 9},
    {"jfif", kJpeg, ftRaster | ftEnableSaving, 10, 13},
    {"jpg", kJpeg, ftRaster | ftEnableSaving, 0, 10},
    {"jpe", kJpeg, ftRaster | ftEnableSaving, 0, 12},
    {"jpeg", kJpeg, ftRaster | ftEnableSaving, 0, 11},
    {"msk", kBitmap, ftRaster, 0, 0},
    {"rle", kBitmap, ftRaster, 3, 4},
    {"dib", kBitmap, ftRaster, 0, 5},
    {"tif", kTIFF, ftMultiImage | ftRaster, 15, 17},
    {"tiff", kTIFF, ftMultiImage | ftRaster, 0, 16},
    {"fax", kTIFF, ftMultiImage | ftRaster, 0, 18},
    {"eps", kEPS, ftRaster, 6, 0},
    {"psd", kPSD, ftLayered | ftRaster, 26, 0},
    {"pdd", kPSD, ftLayered | ftRaster, 0, 0},
    {"png", kPNG, ftRaster, 38, 0},
};

// An empty text makes the registry fall back on the class description, so "pdd" gets the text that
// "psd" has set.
std::string_view Entry(int entry) {
    return entry == 0 ? std::string_view() : GraphicString(entry);
}

} // namespace

// All four platform pointers must be set, as they are dereferenced. Registration does not replace,
// so a second call on a filled list raises an error at "bmp".
void RegisterImageReaders(TFileFormatList &list, TPictureLoader &loader,
                          const PlatformGraphicClasses &platform) {
    for (const GraphicClass *c : {platform.jpeg, platform.bitmap, platform.icon, platform.metafile})
        loader.UnregisterGraphicClass(*c);
    // Ordered as ClassSlot: "tif" has slot kTIFF, which is 4, and finds the TIFF reader here.
    const GraphicClass *classes[] = {platform.bitmap,     platform.icon,        platform.metafile,
                                     platform.jpeg,       &TTIFFGraphic::Class, &TEPSGraphic::Class,
                                     &TPSDGraphic::Class, &TPNGGraphic::Class};
    for (const Registration &r : kRegistrations)
        list.RegisterFileFormat(r.extension, Entry(r.common), Entry(r.individual), r.types, false,
                                *classes[r.slot]);
}

void UnregisterImageReaders(TFileFormatList &list) {
    // The empty extension selects the whole class, so "psd" and "pdd" go in one call; a class the
    // list does not hold is ignored.
    list.UnregisterFileFormat({}, TPSDGraphic::Class);
    list.UnregisterFileFormat({}, TTIFFGraphic::Class);
    list.UnregisterFileFormat({}, TPNGGraphic::Class);
}

} // namespace vistarel::readers
