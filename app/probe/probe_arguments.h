// The command lines of the probe commands: paths keep their own bytes, and "--" ends the
// options, so that a file named like one ("--dest.jpg") is a file after it.
#pragma once

#include "platform/file_names.h"

#include <QString>

#include <string>
#include <vector>

// A path given on the command line.
inline QString CheminArgument(const std::string &argument) {
    return vistarel::platform::PathFromBytes(argument);
}

// Called at the top of a command's option loop: when args[i] is "--", every argument after it
// goes to `fichier` as it is, i moves past the end, and the answer is true (the loop ends).
template <class AjouterFichier>
bool FinDesOptions(const std::vector<std::string> &args, size_t &i, AjouterFichier &&fichier) {
    if (args[i] != "--")
        return false;
    for (++i; i < args.size(); ++i)
        fichier(args[i]);
    return true;
}

// The operands of a command that takes no option: the arguments, without a "--" before them.
inline std::vector<std::string> Operandes(const std::vector<std::string> &args) {
    if (!args.empty() && args.front() == "--")
        return {args.begin() + 1, args.end()};
    return args;
}
