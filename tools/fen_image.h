// The viewer: one photo with zoom, navigation, slideshow and comparison.
#pragma once

#include <QWidget>

class TFen_Image : public QWidget {
    Q_OBJECT
public:
    explicit TFen_Image(QWidget *parent = nullptr);
};

extern TFen_Image *Fen_Image;
