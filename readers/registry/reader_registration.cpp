#include "readers/registry/reader_registration.h"

#include "readers/autodesk/autodesk_graphic.h"
#include "readers/cut/cut_graphic.h"
#include "readers/ged/ged_graphic.h"
#include "readers/gif/gif_graphic.h"
#include "readers/graphic_strings.h"
#include "readers/pcd/pcd_graphic.h"
#include "readers/pcx/pcx_graphic.h"
#include "readers/png/png_graphic.h"
#include "readers/ppm/ppm_graphic.h"
#include "readers/psd/psd_graphic.h"
#include "readers/psp/psp_graphic.h"
#include "readers/rla/rla_graphic.h"
#include "readers/sgi/sgi_graphic.h"
#include "readers/targa/targa_graphic.h"
#include "readers/tiff/tiff_graphic.h"

namespace vistarel::readers {

namespace {

enum ClassSlot {
    kBitmap,
    kIcon,
    kMetafile,
    kJpeg,
    kTarga,
    kTIFF,
    kEPS,
    kPCX,
    kRLA,
    kSGI,
    kPSD,
    kPPM,
    kAutodesk,
    kPCD,
    kGIF,
    kCUT,
    kPSP,
    kPNG,
    kGED
};

struct Registration {
    const char *extension;
    ClassSlot slot;
    TFormatTypes types;
    int common, individual; // message table entries; 0 for none
};

// In this order.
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
    {"tga", kTarga, ftRaster, 14, 0},
    {"vst", kTarga, ftRaster, 0, 0},
    {"vda", kTarga, ftRaster, 0, 0},
    {"win", kTarga, ftRaster, 0, 0},
    {"icb", kTarga, ftRaster, 0, 0},
    {"tif", kTIFF, ftMultiImage | ftRaster, 15, 17},
    {"tiff", kTIFF, ftMultiImage | ftRaster, 0, 16},
    {"fax", kTIFF, ftMultiImage | ftRaster, 0, 18},
    {"eps", kEPS, ftRaster, 6, 0},
    {"pcx", kPCX, ftRaster, 21, 0},
    {"pcc", kPCX, ftRaster, 0, 0},
    {"scr", kPCX, ftRaster, 0, 22},
    {"rpf", kRLA, ftRaster, 23, 0},
    {"rla", kRLA, ftRaster, 0, 0},
    {"sgi", kSGI, ftRaster, 19, 20},
    {"rgba", kSGI, ftRaster, 0, 24},
    {"rgb", kSGI, ftRaster, 0, 20},
    {"bw", kSGI, ftRaster, 0, 25},
    {"psd", kPSD, ftLayered | ftRaster, 26, 0},
    {"pdd", kPSD, ftLayered | ftRaster, 0, 0},
    {"ppm", kPPM, ftRaster, 27, 28},
    {"pgm", kPPM, ftRaster, 0, 29},
    {"pbm", kPPM, ftRaster, 0, 30},
    {"cel", kAutodesk, ftRaster, 31, 0},
    {"pic", kAutodesk, ftRaster, 31, 0},
    {"pcd", kPCD, ftRaster, 32, 0},
    {"gif", kGIF, ftAnimation | ftMultiImage | ftRaster, 33, 0},
    {"cut", kCUT, ftRaster, 34, 0},
    {"psp", kPSP, ftRaster | ftVector, 35, 0},
    {"pfr", kPSP, ftRaster | ftVector, 0, 36},
    {"tub", kPSP, ftRaster | ftVector, 0, 37},
    {"png", kPNG, ftRaster, 38, 0},
    {"ged", kGED, ftRaster, 39, 0},
};

std::string_view Entry(int entry) {
    return entry == 0 ? std::string_view() : GraphicString(entry);
}

} // namespace

void RegisterImageReaders(TFileFormatList &list, TPictureLoader &loader,
                          const PlatformGraphicClasses &platform) {
    for (const GraphicClass *c : {platform.jpeg, platform.bitmap, platform.icon, platform.metafile})
        loader.UnregisterGraphicClass(*c);
    const GraphicClass *classes[] = {
        platform.bitmap,          platform.icon,        platform.metafile,   platform.jpeg,
        &TTargaGraphic::Class,    &TTIFFGraphic::Class, &TEPSGraphic::Class, &TPCXGraphic::Class,
        &TRLAGraphic::Class,      &TSGIGraphic::Class,  &TPSDGraphic::Class, &TPPMGraphic::Class,
        &TAutodeskGraphic::Class, &TPCDGraphic::Class,  &TGIFGraphic::Class, &TCUTGraphic::Class,
        &TPSPGraphic::Class,      &TPNGGraphic::Class,  &TGEDGraphic::Class};
    for (const Registration &r : kRegistrations)
        list.RegisterFileFormat(r.extension, Entry(r.common), Entry(r.individual), r.types, false,
                                *classes[r.slot]);
}

void UnregisterImageReaders(TFileFormatList &list) {
    for (const GraphicClass *c :
         {&TPSPGraphic::Class, &TPSDGraphic::Class, &TTargaGraphic::Class, &TTIFFGraphic::Class,
          &TSGIGraphic::Class, &TPCXGraphic::Class, &TAutodeskGraphic::Class, &TPCDGraphic::Class,
          &TPPMGraphic::Class, &TCUTGraphic::Class, &TGIFGraphic::Class, &TRLAGraphic::Class,
          &TPNGGraphic::Class, &TGEDGraphic::Class})
        list.UnregisterFileFormat({}, *c);
}

} // namespace vistarel::readers
