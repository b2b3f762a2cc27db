/*
 * Checks that the udev watcher can be built with its sources missing, staying inactive and silent,
 * and that it opens the mount table by default.
 */
#include "platform/usb_watch.h"

#include "tests/support/test_support.h"

TEST(UsbWatch, UnavailableSourcesDegradeQuietly) {
    vistarel::test::TempDir dir;
    int evenements = 0;
    {
        vistarel::platform::UdevUsbWatch watch(
            nullptr, QString::fromStdString((dir / "absent").string()), "no-such-source");
        QObject::connect(&watch, &vistarel::platform::UsbWatch::usbArrival, [&] { ++evenements; });
        EXPECT_FALSE(watch.udevActive());
        EXPECT_FALSE(watch.mountsActive());
    }
    // Read after the watch is destroyed, so its teardown is covered too.
    EXPECT_EQ(evenements, 0);
}

TEST(UsbWatch, OpensTheMountTable) {
    vistarel::platform::UdevUsbWatch watch;
    EXPECT_TRUE(watch.mountsActive());
}
