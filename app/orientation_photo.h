// A photo's EXIF Orientation as the turn or mirror that shows its stored pixels upright. Every
// view and tool works on the upright picture; a file's pixels are turned only by the actions
// that say so, and they then write Orientation 1. Nothing here touches a file.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

// One of the eight turns and mirrors of a rectangle, named by its EXIF Orientation value: the
// transform that takes the stored pixels to the upright picture.
class OrientationPhoto {
public:
    constexpr OrientationPhoto() = default;

    // Values outside 1..8 (missing or damaged tags) count as 1: the pixels as stored.
    static OrientationPhoto DepuisExif(int valeur);
    static OrientationPhoto Droite();   // a quarter turn to the right (6)
    static OrientationPhoto Gauche();   // a quarter turn to the left (8)
    static OrientationPhoto DemiTour(); // 3

    int Exif() const { return code_; }
    bool EstNeutre() const { return code_ == 1; }
    // True where the upright picture's width is the stored height (5 to 8).
    bool EchangeCotes() const { return code_ >= 5; }
    QSize TailleRedressee(QSize stockee) const;

    // This transform followed by `suivante`: the upright picture of Orientation 6 turned once
    // more to the right is OrientationPhoto(6).Puis(Droite()), a half turn (3).
    OrientationPhoto Puis(OrientationPhoto suivante) const;
    OrientationPhoto Inverse() const;

    // The picture with this transform applied (a copy; the same picture for 1).
    QImage Appliquer(const QImage &image) const;
    // Where a rectangle of the stored picture lands in the transformed one.
    QRect Transformer(const QRect &rect, QSize stockee) const;

    // jpegtran's switches for this transform (empty for 1), in Debian's forms:
    // "-flip horizontal", "-rotate 90", "-transpose"...
    QStringList ArgumentsJpegtran() const;

    friend bool operator==(OrientationPhoto a, OrientationPhoto b) { return a.code_ == b.code_; }

private:
    constexpr explicit OrientationPhoto(int code) : code_(code) {}
    int code_ = 1;
};

// The Orientation stored in a photo's EXIF block (JPEG, TIFF and the RAW files the light
// reader knows); 1 when there is none or the file cannot be read.
OrientationPhoto LireOrientationPhoto(const QString &chemin);
