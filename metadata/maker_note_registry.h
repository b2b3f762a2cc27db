// The ordered list of maker-note kinds that a load tests, from the last to the first. It is
// filled by the library's start-up step (InitializeMetadataLibrary) before any photo is
// loaded; every load takes a copy of it under a lock, so a late registration (a test, a
// plug-in) never races a load on another thread. No Qt here.
#pragma once

#include "metadata/maker_note.h"

#include <span>
#include <vector>

namespace orvex {

enum TMakerNoteTypePriority { mtTestForLast, mtTestForFirst };

// Null is ignored. A kind already present is first removed; then it goes to the front
// (tested last) or is appended (tested first).
void RegisterMakerNoteType(const TExifMakerNoteClass *type, TMakerNoteTypePriority priority);
void RegisterMakerNoteTypes(std::span<const TExifMakerNoteClass *const> types,
                            TMakerNoteTypePriority priority);
void UnregisterMakerNoteType(const TExifMakerNoteClass *type);
// The list as it stands, in registration order.
std::vector<const TExifMakerNoteClass *> RegisteredMakerNoteTypes();

// The metadata library's start-up step: registers the standard maker-note kinds. The
// program calls it once among its modules' initialisations; a second call puts the
// standard kinds back, in their order, at the tested-first end.
void InitializeMetadataLibrary();

} // namespace orvex
