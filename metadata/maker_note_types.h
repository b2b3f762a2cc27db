// The kinds of maker note the library recognises, one constant descriptor each, named as the
// sections of "MakerNotes.ini" name them. No Qt here.
#pragma once

#include "metadata/maker_note.h"

#include <span>

namespace orvex {

// Marks the absence of a maker note (or one that yields no tag): never parsed.
extern const TExifMakerNoteClass TUnrecognizedMakerNote;
// The fallback: an IFD at the first byte, in the Exif block's order and offsets.
extern const TExifMakerNoteClass THeaderlessMakerNote;

extern const TExifMakerNoteClass TAppleMakerNote;
extern const TExifMakerNoteClass TCanonMakerNote;
extern const TExifMakerNoteClass TCasioMakerNote;
extern const TExifMakerNoteClass TCasio2MakerNote;
extern const TExifMakerNoteClass TKonicaMinoltaMakerNote;
extern const TExifMakerNoteClass TPanasonicMakerNote;
extern const TExifMakerNoteClass TPentaxMakerNote;
extern const TExifMakerNoteClass TNikonType1MakerNote;
extern const TExifMakerNoteClass TNikonType2MakerNote;
extern const TExifMakerNoteClass TNikonType3MakerNote;
extern const TExifMakerNoteClass TSonyMakerNote;

// The eleven recognised kinds in the order the library registers them at start (the last
// one is tested first).
std::span<const TExifMakerNoteClass *const> StandardMakerNoteTypes();

} // namespace orvex
