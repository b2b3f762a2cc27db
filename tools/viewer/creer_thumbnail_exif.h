// Rebuilding a photo's EXIF thumbnail from the photo's own image: a small JPEG made from the
// file, put in the EXIF block with jhead (after a minimal EXIF block when the photo has
// none), and the photo written back once, atomically, with its EXIF size tags adjusted and
// its image data as it was.
#pragma once

#include <QString>

// The thumbnail's size for a picture of `largeur` x `hauteur`: 160 on the long side, the other
// side in proportion and at least 1 pixel. An empty size for an empty picture.
struct TTailleVignette {
    int largeur = 0;
    int hauteur = 0;
};
TTailleVignette TailleVignetteExif(int largeur, int hauteur);

// True when the photo now carries the new thumbnail. False, the photo untouched, when jhead or
// jpegtran is missing, the photo is no readable JPEG, jhead could not place the thumbnail (an
// EXIF block without a thumbnail slot), or the photo changed meanwhile. No work file is left.
bool CreerThumbnailExif(const QString &photo);
