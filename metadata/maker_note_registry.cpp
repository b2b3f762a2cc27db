/*
 * Keeps one process-wide list of maker-note kinds behind a mutex. Registration changes the list in
 * place, while readers receive a copy that later changes cannot touch. The list holds bare
 * pointers and compares kinds by address, so a descriptor must outlive its registration and any
 * copy of the list.
 */
#include "metadata/maker_note_registry.h"

#include "metadata/maker_note_types.h"

#include <algorithm>
#include <mutex>

namespace orvex {

namespace {

// The one list of the process: written at start, read by every load.
struct TRegistry {
    std::mutex Lock;
    std::vector<const TExifMakerNoteClass *> Types;
};

TRegistry &Registry() {
    static TRegistry registry;
    return registry;
}

void RegisterLocked(TRegistry &registry, const TExifMakerNoteClass *type,
                    TMakerNoteTypePriority priority) {
    if (!type)
        return;
    // Removing first keeps a kind from being listed twice. The caller must already hold the lock,
    // which is not recursive.
    std::erase(registry.Types, type);
    if (priority == mtTestForLast)
        registry.Types.insert(registry.Types.begin(), type);
    else
        registry.Types.push_back(type);
}

} // namespace

void RegisterMakerNoteType(const TExifMakerNoteClass *type, TMakerNoteTypePriority priority) {
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Lock);
    RegisterLocked(registry, type, priority);
}

void RegisterMakerNoteTypes(std::span<const TExifMakerNoteClass *const> types,
                            TMakerNoteTypePriority priority) {
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Lock);
    // One lock covers the whole batch, so no reader sees half of it. With mtTestForLast each kind
    // goes in front of the previous one: A, B ends up as B, A.
    for (const TExifMakerNoteClass *type : types)
        RegisterLocked(registry, type, priority);
}

void UnregisterMakerNoteType(const TExifMakerNoteClass *type) {
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Lock);
    std::erase(registry.Types, type);
}

std::vector<const TExifMakerNoteClass *> RegisteredMakerNoteTypes() {
    TRegistry &registry = Registry();
    std::lock_guard lock(registry.Lock);
    return registry.Types;
}

void InitializeMetadataLibrary() {
    RegisterMakerNoteTypes(StandardMakerNoteTypes(), mtTestForFirst);
}

} // namespace orvex
