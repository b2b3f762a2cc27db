// HOME moved to a temporary folder and Qt's test mode on, so the special folders resolve
// inside it; both are put back afterwards.
#pragma once

#include "tests/support/test_support.h"

#include <QByteArray>
#include <QStandardPaths>

class DossiersSpeciauxDeTest {
public:
    DossiersSpeciauxDeTest() : ancienHome_(qgetenv("HOME")) {
        qputenv("HOME", QByteArray::fromStdString(home_.path().string()));
        QStandardPaths::setTestModeEnabled(true);
    }
    ~DossiersSpeciauxDeTest() {
        QStandardPaths::setTestModeEnabled(false);
        qputenv("HOME", ancienHome_);
    }
    const vistarel::test::TempDir &home() const { return home_; }

private:
    vistarel::test::TempDir home_;
    QByteArray ancienHome_;
};
