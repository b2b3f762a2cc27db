// main() of the Qt test executables: the application object must exist before any widget,
// pixmap or event loop is touched. The windows are drawn offscreen.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    // Offscreen, on the screen of a common small laptop (1366 x 768) rather than the plugin's
    // own 800 x 600, unless the caller chose another platform or screen.
    const char *plateforme = std::getenv("QT_QPA_PLATFORM");
    if (!plateforme || std::strcmp(plateforme, "offscreen") == 0)
        ::setenv("QT_QPA_PLATFORM",
                 "offscreen:configfile=" VISTAREL_SOURCE_DIR "/tests/support/ecran_1366x768.json",
                 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
