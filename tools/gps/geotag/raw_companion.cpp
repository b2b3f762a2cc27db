/*
 * Finds a photo's RAW companion through a map, kept per folder, from lower-cased file name to real
 * path. Dossier fills a folder's map on first demand, so files added afterwards are not seen by
 * the same object. That cache changes without a lock: an object must not be shared between threads
 * unguarded.
 */
#include "tools/gps/geotag/raw_companion.h"

#include <cctype>

namespace vistarel::gps {

namespace fs = std::filesystem;

namespace {

std::string Minuscules(std::string s) {
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

TCompagnonsRaw::TCompagnonsRaw(std::vector<std::string> extensions) {
    for (std::string &e : extensions) {
        while (!e.empty() && (e.front() == '.' || e.front() == ' '))
            e.erase(e.begin());
        while (!e.empty() && e.back() == ' ')
            e.pop_back();
        if (!e.empty())
            extensions_.push_back(Minuscules(e));
    }
}

const std::map<std::string, fs::path> &TCompagnonsRaw::Dossier(const fs::path &d) {
    auto it = dossiers_.find(d);
    if (it != dossiers_.end())
        return it->second;
    std::map<std::string, fs::path> noms;
    std::error_code ec;
    for (fs::directory_iterator i(d.empty() ? fs::path(".") : d, ec), fin; !ec && i != fin;
         i.increment(ec)) {
        std::error_code ecType;
        if (!i->is_regular_file(ecType))
            continue;
        auto [place, nouveau] = noms.emplace(Minuscules(i->path().filename().string()), i->path());
        // IMG_1.CR2 and img_1.cr2 share one key; keeping the smaller path makes the choice
        // independent of the listing order.
        if (!nouveau && i->path() < place->second)
            place->second = i->path();
    }
    return dossiers_.emplace(d, std::move(noms)).first->second;
}

std::optional<fs::path> TCompagnonsRaw::Compagnon(const fs::path &photo) {
    if (extensions_.empty())
        return std::nullopt;
    const auto &noms = Dossier(photo.parent_path());
    const std::string tronc = Minuscules(photo.stem().string());
    for (const std::string &ext : extensions_) {
        const auto it = noms.find(tronc + "." + ext);
        // A photo whose own extension is in the list must not become its own companion.
        if (it != noms.end() && it->second.filename() != photo.filename())
            return it->second;
    }
    return std::nullopt;
}

} // namespace vistarel::gps
