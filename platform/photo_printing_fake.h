// The print dialog answered without a window, for the tests: the printer writes a PDF file
// on A4 paper instead of going to a printer, and every call is recorded.
#pragma once

#include "platform/photo_printing.h"

#include <QPrinter>

namespace vistarel::platform {

class FakePhotoPrinting final : public PhotoPrinting {
public:
    bool ChooseSettings(QWidget *, QPrinter &printer, PrintLayout &layout,
                        int photoCount) override {
        counts.append(photoCount);
        if (!accept)
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfFile);
        // The orientation the caller proposed is kept, as a user who accepts it.
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(resolution);
        layout = chosenLayout;
        return true;
    }

    bool accept = true;
    QString pdfFile;
    int resolution = 150;
    PrintLayout chosenLayout;
    QList<int> counts; // the number of photos of each call
};

} // namespace vistarel::platform
