// The splash window looks the same with and without a compositing window manager: its shape
// is its picture's, so its transparent corners are not part of the window at all (without a
// compositor they would show black).
#include "app/fen_splash_dos_apn.h"

#include <QBitmap>
#include <QLabel>
#include <QRegion>

#include <gtest/gtest.h>

TEST(Splash, LaFenetreALaFormeDeSonImage) {
    TFen_SplashDosAPN splash;
    const QRegion forme = splash.mask();
    ASSERT_FALSE(forme.isEmpty());
    // The picture's rounded corners are transparent: outside the window.
    const QImage fond = splash.Image1->pixmap().toImage();
    for (const QPoint coin :
         {QPoint(0, 0), QPoint(fond.width() - 1, 0), QPoint(0, fond.height() - 1),
          QPoint(fond.width() - 1, fond.height() - 1)}) {
        EXPECT_EQ(qAlpha(fond.pixel(coin)), 0);
        EXPECT_FALSE(forme.contains(coin)) << coin.x() << "," << coin.y();
    }
    // Every opaque pixel of the picture belongs to the window, and every transparent one not.
    int differents = 0;
    for (int y = 0; y < fond.height(); y += 3)
        for (int x = 0; x < fond.width(); x += 3)
            differents += (qAlpha(fond.pixel(x, y)) == 255) != forme.contains(QPoint(x, y)) &&
                          qAlpha(fond.pixel(x, y)) % 255 == 0;
    EXPECT_EQ(differents, 0);
}
