// Tests that need a machine of their own (its screen, its locale) run in a child process of
// their test program: the parent starts the program again on the child's disabled tests.
#pragma once

#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace vistarel::test {

// Environment variables set for the life of the object.
class Environnement {
public:
    explicit Environnement(const std::map<std::string, std::string> &valeurs) {
        for (const auto &[nom, valeur] : valeurs) {
            const char *avant = std::getenv(nom.c_str());
            anciens_[nom] = avant ? std::optional<std::string>(avant) : std::nullopt;
            ::setenv(nom.c_str(), valeur.c_str(), 1);
        }
    }
    ~Environnement() {
        for (const auto &[nom, ancien] : anciens_) {
            if (ancien)
                ::setenv(nom.c_str(), ancien->c_str(), 1);
            else
                ::unsetenv(nom.c_str());
        }
    }
    Environnement(const Environnement &) = delete;
    Environnement &operator=(const Environnement &) = delete;

private:
    std::map<std::string, std::optional<std::string>> anciens_;
};

// The tests matching `filtre` (disabled ones included), run offscreen on a 1366 x 768 screen
// under the given locale (LANG and LC_ALL).
inline CommandResult EnfantSurUnPortable(const std::string &filtre, const std::string &langue) {
    const Environnement env({{"QT_QPA_PLATFORM", "offscreen:configfile=" VISTAREL_SOURCE_DIR
                                                 "/tests/support/ecran_1366x768.json"},
                             {"LANG", langue},
                             {"LC_ALL", langue}});
    return RunCommand({QCoreApplication::applicationFilePath().toStdString(),
                       "--gtest_also_run_disabled_tests", "--gtest_filter=" + filtre});
}

} // namespace vistarel::test
