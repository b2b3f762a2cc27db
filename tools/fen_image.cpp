/*
 * Builds the viewer as a separate top-level window; Fen_Image starts null.
 */
#include "tools/fen_image.h"

TFen_Image *Fen_Image = nullptr;

TFen_Image::TFen_Image(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Fen_Image"));
    setWindowTitle(QStringLiteral("Vistarel"));
}
