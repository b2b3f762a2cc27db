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
// simple-copy --dest DIR [--raw] FILE...: the simple copy job; the keys of copy, and
// "renamed" (source -> the name it got when its own was taken).
int ProbeSimpleCopy(const std::vector<std::string> &args);
// verify --dest DIR [--mask MASK] [--root ROOT] FILE...: the copy verification; "found",
// "missing" (source paths) and "reasons" (source -> why it counts as missing); 1 when any is
// missing, 2 when the check cannot run.
int ProbeVerify(const std::vector<std::string> &args);
// shuffle --dest DIR --base NAME [--seed N] [--csv] FILE...: the shuffle job; "written"
// (source -> new name), "failed", "completed".
int ProbeShuffle(const std::vector<std::string> &args);
// zip --out ARCHIVE FILE...: the zip job; "added" (source -> entry name), "failed",
// "completed" (the archive exists).
int ProbeZip(const std::vector<std::string> &args);
// unzip --dest DIR [--backup DIR] [--backup2 DIR] [--policy 1|3] ARCHIVE: the copy window's
// zip mode on the archive's photos, RAW files and videos (the default preferences' types),
// each under its entry's own name; --policy 1 is "On ne fait pas la copie". One JSON object:
// "extracted" and "backups" (paths written), "skipped" (entries whose copies were all there),
// "repaired" (copies made again), "failed" (French lines), "completed", and "error" when the
// archive could not be read; 0 when completed.
int ProbeUnzip(const std::vector<std::string> &args);
// devices [--port disk:FOLDER]: the phones and cameras on USB that the smartphone window
// lists, and the folder given as a camera, one JSON object per line with "name" and "port".
int ProbeDevices(const std::vector<std::string> &args);
// fetch (--device N | --port disk:FOLDER) --dest DIR PATH...: the files at those device paths
// fetched into DIR by the smartphone window's job; one JSON object with "fetched" (device
// path -> local path), "failed" (device paths; the reasons on stderr), "bytes" and
// "completed"; 0 when every file was fetched, 1 otherwise.
int ProbeFetch(const std::vector<std::string> &args);
// rotate FILE 90|270: the thumbnail menu's lossless turn of a JPEG; one JSON line with
// "file", "ok" and "error" (null or the French text); 0 when turned, 1 otherwise.
int ProbeRotate(const std::vector<std::string> &args);
// select --criteria JSON FOLDER: the advanced selection's criteria over a folder tree (the
// shown photo and video types of the default preferences); the matching paths, one a line.
int ProbeSelect(const std::vector<std::string> &args);
// table convert IN OUT: the table engine loads IN and saves OUT, each in the format of its
// extension (.csv, .txt the quoted format, .tbl, .xls the spreadsheet export, written only);
// prints the fields with their types and the row count as one JSON object; 1 with
// {"error", "comment"} when either fails, 2 for a wrong command line.
int ProbeTable(const std::vector<std::string> &args);
// geotag --track FILE|--folder DIR [--offset-min N] [--max-gap-s N] FILE..., or geotag --fixed
// LAT LON FILE... (signed decimal degrees); --raw EXT,EXT gives RAW companions the position
// through exiftool, --subject and --author write those tags. The GPS window's injection, run
// headless; one JSON object: "tagged" (photo -> [lat, lon] as written), "skipped" (photo ->
// French reason), "failed" (photos), "reasons" (failed photo -> French reason), "not_reached"
// (photos left after a disk failure), "raw" (photo -> its RAW companion), "raw_failed",
// "warnings", "completed" (every photo reached, none failed); or {"error"} when the run could
// not start. 0 when completed, 1 otherwise, 2 for a wrong command line.
int ProbeGeotag(const std::vector<std::string> &args);
// crop --ratio W:H [--resize MAXPX | --max WxH] [--lossless] [--suffix S] [--overwrite]
// [--no-exif] (--dest DIR | --in-place) FILE...: the crop tool's automatic mode; one JSON
// object with "written", "skipped", "failed", "reasons", "not_reached", "renamed" and
// "completed" (see TRapportLot); 0 when completed.
int ProbeCrop(const std::vector<std::string> &args);
// tag [--overlay PNG] [--corner 0..3] [--offset X,Y] [--scale PCT] [--opacity PCT]
// [--suffix S] [--exif] (--dest DIR | --replace) FILE...: the tagging tool's run; the same
// JSON report as crop; 0 when completed.
int ProbeTag(const std::vector<std::string> &args);
// patchwork --cols N --rows N --cell WxH [--gutter G] [--background #RRGGBB] [--random]
// [--fill] --out FILE FILE...: the patchwork made and saved; the same JSON report. A file
// that cannot be read fails with its reason (its cells stay white), a file not a JPEG is
// skipped (white too); without a single photo in its cells nothing is saved.
int ProbePatchwork(const std::vector<std::string> &args);
// stills [--every SECONDS] VIDEO DIR: the video stills extracted into DIR, each under its
// number or, when that name is taken, a free one ("renamed"); nothing already in DIR is ever
// replaced or deleted. The same JSON report.
int ProbeStills(const std::vector<std::string> &args);
// contact-sheet --out FILE [--cols N --rows N] FILE...: the contact sheet of the files, painted
// offscreen by the main window's code, in the format of the output's extension (".jpg" added
// to another); the same JSON report, with the sheet's "width", "height" and "format". A file
// that gives no picture fails with its reason and takes no frame; with none readable nothing
// is saved.
int ProbeContactSheet(const std::vector<std::string> &args);
// print --pdf OUT [--per-page N] [--fill] [--landscape] [--dpi N] FILE...: the printing of the
// photos (JPEG, PNG, BMP; others skipped) onto an A4 PDF; the same JSON report (a file that
// cannot be read fails with its reason, the PDF is "written" with its "pages"), with "pages",
// "printed" and "error" (the printer's refusal).
int ProbePrint(const std::vector<std::string> &args);
// thumbnail [--size N] [--video] --out DIR FILE...: the thumbnail cells' own loader, run by the
// page fill on its pool. Each file's picture, reduced into an N x N box (120 by default) as a
// cell's view reduces it, goes to DIR/<name without extension>.png, and one JSON object per
// file and line gives "file", "width" and "height" (the photo's upright size, as the hint
// says), "source" ("exif-thumbnail", "decode", "video-frame", "placeholder"), "damaged" and
// "error" (null or the French text). --video shows a video's first frame, as the preference
// does. 0 when every file was read whole, 1 otherwise.
int ProbeThumbnail(const std::vector<std::string> &args);
