// Small helpers shared by the tests of the shared utilities.
#pragma once

#include <QLocale>
#include <QString>

#include <clocale>
#include <filesystem>

namespace vistarel::test {

inline QString Q(const std::filesystem::path &chemin) {
    return QString::fromStdString(chemin.string());
}

// A French user: decimal commas must change nothing in what is written for tools or code.
// The C locale is switched when the machine has it; Qt's default locale always is.
class LocaleFrancaise {
public:
    LocaleFrancaise() : ancienne_(QLocale()) {
        std::setlocale(LC_ALL, "fr_FR.UTF-8");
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
