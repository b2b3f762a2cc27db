// The commands of vistarel-probe; each takes the arguments after its name and returns the
// process exit code.
#pragma once

#include <string>
#include <vector>

// light FILE...: quick facts of the light EXIF reader, one JSON object per line and file.
int ProbeLight(const std::vector<std::string> &args);
// exif FILE...: what the Exif data object reads from each file, one JSON object per line.
int ProbeExif(const std::vector<std::string> &args);
// decode FILE OUT.pam: the picture the picture loader gives for FILE, as a PAM file; exit 1
// with the French error text on stderr when it cannot be loaded.
int ProbeDecode(const std::vector<std::string> &args);
