// The RAW companion of a photo: the file of the same name in the same folder with one of the
// RAW extensions in place of the photo's own, names compared without regard to case, the
// extensions tried in their order. The folders are listed once. No Qt here.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vistarel::gps {

class TCompagnonsRaw {
public:
    // Extensions without their dot ("CR2", "nef").
    explicit TCompagnonsRaw(std::vector<std::string> extensions);

    std::optional<std::filesystem::path> Compagnon(const std::filesystem::path &photo);

private:
    const std::map<std::string, std::filesystem::path> &Dossier(const std::filesystem::path &d);

    std::vector<std::string> extensions_;
    std::map<std::filesystem::path, std::map<std::string, std::filesystem::path>> dossiers_;
};

} // namespace vistarel::gps
