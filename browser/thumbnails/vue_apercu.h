// The preview area of a thumbnail cell: the picture fitted to the area with its proportions
// kept, centred on a grey background, reduced with an area-averaging filter.
#pragma once

#include <QImage>
#include <QWidget>

class TVueApercu : public QWidget {
    Q_OBJECT
public:
    explicit TVueApercu(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return image_; }
    void setCouleurFond(const QColor &couleur);
    QColor couleurFond() const { return fond_; }

    // The rectangle the picture takes inside an area of the given size.
    static QRect RectangleAjuste(const QSize &image, const QSize &zone);
    // The picture as the view draws it in an area of the given size (null when nothing shows).
    static QImage Reduire(const QImage &image, const QSize &zone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage image_;
    QImage reduite_; // the picture at its shown size, kept until the size or picture changes
    QColor fond_{0x50, 0x50, 0x50};
};
