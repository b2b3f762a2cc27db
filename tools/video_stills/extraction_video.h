// The stills of a video, made by ffmpeg into a work folder, and the saving of one of them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vistarel::video {

// The work folder of the stills: "Video2jpeg/" in the program folder.
QString RepertoireExtraction();
// Empties the folder (its files; it is ours alone) or creates it. False when it cannot be
// made.
bool PreparerRepertoire(const QString &dossier);

// The first frame as "0000.jpg", then one still every `secondes` seconds as "0001.jpg",
// "0002.jpg"... False when ffmpeg is missing or failed (the stills it made stay), or when
// `arreter` answered true: ffmpeg is then ended at once (a long video need not be waited for
// when its window closes).
bool ExtraireImages(const QString &video, const QString &dossier, int secondes = 2,
                    const std::function<bool()> &arreter = {});
// The ".jpg" stills of the folder, sorted by name (the file system lists them in any order).
QStringList ListerImages(const QString &dossier);

// The name proposed for still number `index` (from 0) of the list: the video's path with its
// extension replaced by "Extract" + (index + 1) + ".jpg" ("Mer.mp4" gives
// "MerExtract3.jpg" for the third); a name already taken gets a number.
QString NomPropose(const QString &video, int index);
// Copies the still to the chosen name, replacing a file there only when asked (atomically).
bool EnregistrerImage(const QString &image, const QString &destination, bool remplacer,
                      QString *erreur);

} // namespace vistarel::video
