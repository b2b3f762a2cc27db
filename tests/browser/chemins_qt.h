// Test paths handed to the Qt side.
#pragma once

#include <QString>

#include <filesystem>

inline QString Q(const std::filesystem::path &p) {
    return QString::fromStdString(p.string());
}
