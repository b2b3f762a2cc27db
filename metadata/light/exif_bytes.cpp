/*
 * Holds a byte sequence as a list of pieces and serves reads from them, fetching what is missing
 * through a loader. A block assigned from a string is a single piece covering everything, while
 * OpenFile starts with the head and View adds pieces as positions are asked for. View is const but
 * changes mutable members, so threads sharing one object need a lock of their own.
 */
#include "metadata/light/exif_bytes.h"

#include <algorithm>
#include <stdexcept>

namespace lightexif {

namespace {

// A read fetches at least this much, so that a directory and its values come in one go.
constexpr std::uint64_t kMinimumRead = 65536;

} // namespace

ExifBytes &ExifBytes::operator=(const ExifBytes &other) {
    if (this == &other)
        return *this;
    size_ = other.size_;
    pieces_only_ = other.pieces_only_;
    pieces_.clear();
    // Each piece is cloned, so a Write to the copy leaves the original's bytes alone.
    for (const auto &piece : other.pieces_)
        pieces_.push_back(std::make_unique<Piece>(*piece));
    loader_ = other.loader_;
    loaded_ = other.loaded_;
    budget_ = other.budget_;
    return *this;
}

ExifBytes &ExifBytes::operator=(std::string whole) {
    pieces_.clear();
    size_ = whole.size();
    pieces_only_ = false;
    loader_ = nullptr;
    loaded_ = budget_ = 0;
    pieces_.push_back(std::make_unique<Piece>(Piece{0, std::move(whole)}));
    return *this;
}

void ExifBytes::OpenFile(std::uint64_t size, std::string head, Loader loader,
                         std::uint64_t budget) {
    *this = std::move(head);
    // The assignment above resets size, loader and budget, so it has to come first. A head longer
    // than the given size raises size_ to its own length.
    size_ = std::max<std::uint64_t>(size, pieces_.front()->bytes.size());
    pieces_only_ = true;
    loader_ = std::move(loader);
    budget_ = budget;
}

const ExifBytes::Piece *ExifBytes::Find(std::uint64_t pos, std::uint64_t len) const {
    for (const auto &piece : pieces_)
        if (piece->start <= pos && pos - piece->start <= piece->bytes.size() &&
            len <= piece->bytes.size() - (pos - piece->start))
            return piece.get();
    return nullptr;
}

std::string_view ExifBytes::View(std::uint64_t pos, std::uint64_t len) const {
    if (pos > size_ || len > size_ - pos)
        throw std::out_of_range("position outside the buffer");
    if (len == 0)
        return {};
    const Piece *piece = Find(pos, len);
    if (!piece) {
        // Reads ahead, but not past the end: 12 bytes wanted at 1000 of a 5000-byte file fetch
        // 4000. The inner min on the next line keeps the remaining budget from wrapping below
        // zero.
        const std::uint64_t n = std::min(std::max(len, kMinimumRead), size_ - pos);
        if (!loader_ || n > budget_ - std::min(budget_, loaded_))
            throw std::out_of_range("bytes that cannot be read");
        auto fresh = std::make_unique<Piece>(Piece{pos, std::string(n, '\0')});
        if (!loader_(pos, fresh->bytes.data(), n))
            throw std::out_of_range("bytes that cannot be read");
        // Reached only after a successful load, so a failed one costs no budget and leaves no
        // piece. The piece sits behind a pointer, so views handed out earlier survive the growth
        // of the vector.
        loaded_ += n;
        piece = fresh.get();
        pieces_.push_back(std::move(fresh));
    }
    return std::string_view(piece->bytes).substr(pos - piece->start, len);
}

bool ExifBytes::Write(std::uint64_t pos, std::string_view bytes) {
    if (pos > size_ || bytes.size() > size_ - pos)
        return false;
    bool written = false;
    // Every piece holding the bytes, so that no older copy disagrees.
    for (auto &piece : pieces_)
        if (piece->start <= pos && pos - piece->start <= piece->bytes.size() &&
            bytes.size() <= piece->bytes.size() - (pos - piece->start)) {
            piece->bytes.replace(pos - piece->start, bytes.size(), bytes);
            written = true;
        }
    return written;
}

std::string ExifBytes::Whole() const {
    if (pieces_only_ || pieces_.empty())
        return {};
    return pieces_.front()->bytes;
}

} // namespace lightexif
