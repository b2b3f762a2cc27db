// The stills of a video, made by ffmpeg into a work folder, and the saving of one of them.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vistarel::video {

// The work folder of the stills: "Video2jpeg/" in the program folder.
QString RepertoireExtraction();
// Empties the folder (its files; it is ours alone) or creates it. False when it cannot be
// made. Only for the program's own work folder: never for a folder of the user's.
bool PreparerRepertoire(const QString &dossier);

// The first frame as "0000.jpg", then one still every `secondes` seconds as "0001.jpg",
// "0002.jpg"... False when ffmpeg is missing or failed (the stills it made stay), or when
// `arreter` answered true: ffmpeg is then ended at once (a long video need not be waited for
// when its window closes).
bool ExtraireImages(const QString &video, const QString &dossier, int secondes = 2,
                    const std::function<bool()> &arreter = {});
// The ".jpg" stills of the folder, sorted by name (the file system lists them in any order).
QStringList ListerImages(const QString &dossier);

// One still brought into a folder of the user's.
struct TStillPlacee {
    QString Prevu;  // the folder and ffmpeg's name ("0003.jpg")
    QString Ecrit;  // the name it got; empty when it was not written
    QString Erreur; // why not, in French; empty as well for a still not reached
};
struct TExtractionVers {
    bool Extrait = false; // ffmpeg went through
    QString Erreur;       // a folder could not be made: nothing was done
    std::vector<TStillPlacee> Stills;
};
// The stills of a video into a folder that may hold anything of the user's: ffmpeg works in a
// private folder of its own, then each still is copied (on the disk before it is named, never
// over a file) into `dossier` under ffmpeg's name or, when that is taken, the first free one
// ("0003_01.jpg"...). Nothing already in the folder is replaced or deleted. A full disk stops
// the copies: the stills after it are not reached.
TExtractionVers ExtraireImagesVers(const QString &video, const QString &dossier, int secondes = 2);

// The name proposed for still number `index` (from 0) of the list: the video's path with its
// extension replaced by "Extract" + (index + 1) + ".jpg" ("Mer.mp4" gives
// "MerExtract3.jpg" for the third); a name already taken gets a number.
QString NomPropose(const QString &video, int index);
// Copies the still to the chosen name, replacing a file there only when asked (atomically).
bool EnregistrerImage(const QString &image, const QString &destination, bool remplacer,
                      QString *erreur);

} // namespace vistarel::video
