// The viewer attached to a main window, both made afresh for each test in a program folder
// of their own; the messages they show are captured rather than waiting for a click.
#pragma once

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "tests/browser/fenetre_principale_fixture.h"
#include "tests/support/test_support.h"
#include "tools/viewer/fen_image.h"

#include <gtest/gtest.h>

#include <memory>

namespace vistarel::test {

class VisionneuseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        InitialiserUtilitaires();
        principale = std::make_unique<TFen_VisuApercus>(QStringList{});
        vue = std::make_unique<TFen_Image>();
        vue->DefinirFenetrePrincipale(principale.get());
        vue->resize(1000, 700);
    }
    void TearDown() override {
        vue.reset();
        principale.reset();
    }

    ScopedProgramHome home;
    TempDir dossier;
    fenetre::CapteurMessages messages;
    std::unique_ptr<TFen_VisuApercus> principale;
    std::unique_ptr<TFen_Image> vue;
};

} // namespace vistarel::test
