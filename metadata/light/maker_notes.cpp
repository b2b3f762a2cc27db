#include "metadata/light/maker_notes.h"

#include "metadata/light/image_info.h"

namespace lightexif {

bool DecodeMakerNote(TImageInfo &) { return false; }

} // namespace lightexif
