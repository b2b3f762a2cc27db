// vistarel-probe: command-line access to the libraries, for the tests, the benchmarks and
// independent checks. Each command lives in its own file and is listed here.
#include "app/probe/probe_commands.h"
#include "metadata/maker_note_registry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct ProbeCommand {
    const char *name;
    int (*run)(const std::vector<std::string> &args);
    const char *usage;
};

const ProbeCommand kCommands[] = {
    {"", nullptr, ""}, // placeholder so the table is never empty
    {"light", ProbeLight, "FICHIER..."},
    {"exif", ProbeExif, "FICHIER..."},
    {"set-gps", ProbeSetGps, "FICHIER LAT LON"},
    {"clear-gps", ProbeClearGps, "FICHIER"},
    {"set-date", ProbeSetDate, "FICHIER \"AAAA:MM:JJ HH:MM:SS\""},
    {"resave", ProbeResave, "FICHIER"},
    {"decode", ProbeDecode, "FICHIER SORTIE.pam"},
    {"copy", ProbeCopy,
     "--dest DIR [--backup DIR] [--backup2 DIR] [--mask MASQUE] [--policy 1|2|3] [--raw] "
     "[--autorot] [--shift MINUTES] [--start N] FICHIER..."},
    {"thumbnail", ProbeThumbnail, "[--size N] [--video] --out DOSSIER FICHIER..."},
};

} // namespace

int main(int argc, char **argv) {
    orvex::InitializeMetadataLibrary();
    if (argc >= 2) {
        for (const auto &command : kCommands) {
            if (command.run && std::strcmp(argv[1], command.name) == 0)
                return command.run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    std::fprintf(stderr, "Utilisation : vistarel-probe COMMANDE ARGUMENTS...\n");
    for (const auto &command : kCommands)
        if (command.run)
            std::fprintf(stderr, "  %s %s\n", command.name, command.usage);
    return 2;
}
