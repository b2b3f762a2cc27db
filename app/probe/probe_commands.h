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
// paths), "destinations" (source -> written paths) and "completed"; 0 when the job went
// through the whole list without a failure, 1 otherwise (the reason on stderr).
int ProbeCopy(const std::vector<std::string> &args);
// rotate FILE 90|270: the thumbnail menu's lossless turn of a JPEG; one JSON line with
// "file", "ok" and "error" (null or the French text); 0 when turned, 1 otherwise.
int ProbeRotate(const std::vector<std::string> &args);
// select --criteria JSON FOLDER: the advanced selection's criteria over a folder tree (the
// shown photo and video types of the default preferences); the matching paths, one a line.
int ProbeSelect(const std::vector<std::string> &args);
// crop --ratio W:H [--resize MAXPX | --max WxH] [--lossless] [--suffix S] [--overwrite]
// [--no-exif] (--dest DIR | --in-place) FILE...: the crop tool's automatic mode; one JSON
// object with "written", "skipped" and "failed"; 0 when nothing failed.
int ProbeCrop(const std::vector<std::string> &args);
// tag [--overlay PNG] [--corner 0..3] [--offset X,Y] [--scale PCT] [--opacity PCT]
// [--suffix S] [--exif] (--dest DIR | --replace) FILE...: the tagging tool's run; one JSON
// report ("written", "skipped", "failed"); 0 when nothing failed.
int ProbeTag(const std::vector<std::string> &args);
// patchwork --cols N --rows N --cell WxH [--gutter G] [--background #RRGGBB] [--random]
// [--fill] --out FILE FILE...: the patchwork made and saved; the same JSON report.
int ProbePatchwork(const std::vector<std::string> &args);
// stills [--every SECONDS] VIDEO DIR: the video stills extracted into DIR (emptied first),
// listed by name; the same JSON report.
int ProbeStills(const std::vector<std::string> &args);
