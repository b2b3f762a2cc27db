// The commands of vistarel-probe; each takes the arguments after its name and returns the
// process exit code.
#pragma once

#include <string>
#include <vector>

// light FILE...: quick facts of the light EXIF reader, one JSON object per line and file.
int ProbeLight(const std::vector<std::string> &args);
// exif FILE...: what the Exif data object reads from each file, one JSON object per line.
int ProbeExif(const std::vector<std::string> &args);
// set-gps FILE LAT LON (signed decimal degrees), clear-gps FILE, set-date FILE
// "YYYY:MM:DD HH:MM:SS" (DateTimeOriginal), resave FILE (load and save unchanged): each
// rewrites the file through the Exif data object; 0 on success, 1 with the error on stderr.
int ProbeSetGps(const std::vector<std::string> &args);
int ProbeClearGps(const std::vector<std::string> &args);
int ProbeSetDate(const std::vector<std::string> &args);
int ProbeResave(const std::vector<std::string> &args);
// decode FILE OUT.pam: the picture the picture loader gives for FILE, as a PAM file; exit 1
// with the French error text on stderr when it cannot be loaded.
int ProbeDecode(const std::vector<std::string> &args);
// copy --dest DIR [--backup DIR] [--backup2 DIR] [--mask MASK] [--policy 1|2|3] [--raw]
// [--autorot] [--shift MINUTES] [--start N] FILE...: the real copy job on the files (no mask:
// no renaming), its report as one JSON object with "copied", "skipped", "failed" (source
// paths), "reasons" (failed source -> French reason), "not_reached" (sources the job did
// not get to after a stop or a full disk), "destinations" (source -> written paths) and
// "completed"; 0 when the job went through the whole list without a failure, 1 otherwise
// (the reason on stderr).
int ProbeCopy(const std::vector<std::string> &args);
// thumbnail [--size N] [--video] --out DIR FILE...: the thumbnail cells' own loader, run by the
// page fill on its pool. Each file's picture, reduced into an N x N box (120 by default) as a
// cell's view reduces it, goes to DIR/<name without extension>.png, and one JSON object per
// file and line gives "file", "width" and "height" (the photo's upright size, as the hint
// says), "source" ("exif-thumbnail", "decode", "video-frame", "placeholder"), "damaged" and
// "error" (null or the French text). --video shows a video's first frame, as the preference
// does. 0 when every file was read whole, 1 otherwise.
int ProbeThumbnail(const std::vector<std::string> &args);
