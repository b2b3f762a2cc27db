// Small helpers shared by the tests of the shared utilities.
#pragma once

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>

namespace vistarel::test {

inline QString Q(const std::filesystem::path &chemin) {
    return QString::fromStdString(chemin.string());
}

// A French user: decimal commas must change nothing in what is written for tools or code.
// Both the C locale (scripts/setup generates fr_FR.UTF-8) and Qt's default locale switch.
class LocaleFrancaise {
public:
    LocaleFrancaise() : ancienne_(QLocale()) {
        EXPECT_NE(std::setlocale(LC_ALL, "fr_FR.UTF-8"), nullptr)
            << "fr_FR.UTF-8 absent: ./scripts/setup la génère";
        EXPECT_STREQ(std::localeconv()->decimal_point, ",");
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    }
    ~LocaleFrancaise() {
        std::setlocale(LC_ALL, "C");
        QLocale::setDefault(ancienne_);
    }
    LocaleFrancaise(const LocaleFrancaise &) = delete;
    LocaleFrancaise &operator=(const LocaleFrancaise &) = delete;

private:
    QLocale ancienne_;
};

} // namespace vistarel::test
