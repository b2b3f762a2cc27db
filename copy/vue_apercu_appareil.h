// The preview pane of the smartphone window: the picture centred on grey, shrunk to fit when
// larger than the pane (never enlarged), drawn with nearest-neighbour sampling.
#pragma once

#include <QImage>
#include <QWidget>

class TVueApercuAppareil : public QWidget {
    Q_OBJECT
public:
    explicit TVueApercuAppareil(QWidget *parent = nullptr);

    void Afficher(const QImage &image);
    void Effacer() { Afficher(QImage()); }
    const QImage &Image() const { return image_; }
    // Where the picture is drawn in the pane.
    QRect ZoneImage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
};
