// The registration of the image formats made once at start, after the platform's own picture
// classes: the platform's bitmap, icon, metafile and JPEG classes leave the loader and come
// back through the registry in a fixed order, followed by the readers of this library, so
// that for every extension they share the readers, registered last, win. No Qt here.
#pragma once

#include "readers/registry/file_format_list.h"

namespace vistarel::readers {

// The classes of the platform that the registry takes over.
struct PlatformGraphicClasses {
    const GraphicClass *bitmap;
    const GraphicClass *icon;
    const GraphicClass *metafile;
    const GraphicClass *jpeg;
};

void RegisterImageReaders(TFileFormatList &list, TPictureLoader &loader,
                          const PlatformGraphicClasses &platform);

// Removes the readers of this library again, as at exit; the platform's classes stay until
// the list is cleared.
void UnregisterImageReaders(TFileFormatList &list);

} // namespace vistarel::readers
