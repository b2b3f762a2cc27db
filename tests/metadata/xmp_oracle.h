// The outside judges of the XMP tests: xmllint for well-formedness and exiftool for what a
// packet means, read in one exiftool run over many files.
#pragma once

#include "tests/support/test_support.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace orvex::test {

// Every XMP tag exiftool reads, per file, as "group:tag" -> JSON value (structures and lists
// kept as such, numbers as numbers).
inline const char *const kXMPOracle = R"PY(
import json, subprocess, sys
files = sys.stdin.read().split("\0")[:-1]
out = subprocess.run(["exiftool", "-j", "-G1", "-struct", "-n", "-q", "-q", "-XMP:all",
                      "-@", "-"], input="\n".join(files).encode(), capture_output=True).stdout
for d in json.loads(out or b"[]"):
    print("FILE\t" + d.pop("SourceFile"))
    for k in sorted(d):
        print(k + "\t" + json.dumps(d[k], sort_keys=True, ensure_ascii=False))
)PY";

using XMPTagValues = std::map<std::string, std::string>;

inline std::map<std::filesystem::path, XMPTagValues>
ExiftoolXMP(const std::vector<std::filesystem::path> &files) {
    std::string input;
    for (const auto &f : files)
        input += f.string() + '\0';
    auto result = vistarel::test::RunCommand({"python3", "-c", kXMPOracle}, input);
    std::map<std::filesystem::path, XMPTagValues> values;
    std::istringstream lines(result.out);
    std::string line;
    XMPTagValues *current = nullptr;
    while (std::getline(lines, line)) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "FILE")
            current = &values[std::filesystem::path(value)];
        else if (current)
            (*current)[key] = value;
    }
    return values;
}

inline XMPTagValues ExiftoolXMP(const std::filesystem::path &file) {
    return ExiftoolXMP(std::vector<std::filesystem::path>{file})[file];
}

// xmllint --noout accepts the file (well-formed XML, namespaces included).
inline bool XmllintAccepts(const std::filesystem::path &file, std::string *message = nullptr) {
    auto result = vistarel::test::RunCommand({"xmllint", "--noout", file.string()});
    if (message)
        *message = result.err;
    return result.exitCode == 0 && result.err.empty();
}

} // namespace orvex::test
