// exiftool kept open for the life of a test process (-stay_open): a test that asks it about
// many files pays for starting Perl and loading exiftool's modules once, not once a file.
#pragma once

#include "tests/support/test_support.h"

#include <string>
#include <vector>

namespace vistarel::test {

// Runs exiftool with these arguments (the program's name left out) and gives what a separate
// run with the same arguments would give: its standard output, its errors and its exit status.
// The commands go to one exiftool kept open, in which each is run as if alone; one whose
// arguments cannot pass through exiftool's argument file unchanged (a line break, leading
// blanks, a space that exiftool trims around "="), or that reads standard input, starts an
// exiftool of its own.
CommandResult Exiftool(const std::vector<std::string> &args);

} // namespace vistarel::test
