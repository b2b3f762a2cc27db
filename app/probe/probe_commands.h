// The commands of vistarel-probe; each takes the arguments after its name and returns the
// process exit code.
#pragma once

#include <string>
#include <vector>
