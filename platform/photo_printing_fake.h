// The print dialog answered without a window, for the tests: the printer writes a PDF file
// instead of going to a printer, and every call is recorded.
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
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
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
