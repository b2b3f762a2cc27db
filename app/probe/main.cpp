// vistarel-probe: command-line access to the libraries, for the tests, the benchmarks and
// independent checks. Each command lives in its own file and is listed here.
#include "app/probe/probe_commands.h"
#include "metadata/maker_note_registry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One row of the command table, which serves both to find the command to run and to print the
// help.
struct ProbeCommand {
    // Compared whole and case-sensitively with the first argument.
    const char *name;
    // Takes the arguments after the command's name and returns the process exit code; null marks a
    // row that is not a command, which both loops pass over.
    int (*run)(const std::vector<std::string> &args);
    const char *usage;
};

// The help lists the commands in this order. A new command needs its row here as well as its
// declaration, or it can be neither run nor listed.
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
    {"simple-copy", ProbeSimpleCopy, "--dest DIR [--raw] FICHIER..."},
    {"verify", ProbeVerify, "--dest DIR [--mask MASQUE] [--root RACINE] FICHIER..."},
    {"shuffle", ProbeShuffle, "--dest DIR --base NOM [--seed N] [--csv] FICHIER..."},
    {"zip", ProbeZip, "--out ARCHIVE FICHIER..."},
    {"unzip", ProbeUnzip, "--dest DIR [--backup DIR] [--backup2 DIR] [--policy 1|3] ARCHIVE"},
    {"devices", ProbeDevices, "[--port disk:DOSSIER]"},
    {"fetch", ProbeFetch, "(--device N | --port disk:DOSSIER) --dest DOSSIER CHEMIN..."},
    {"rotate", ProbeRotate, "FICHIER 90|270"},
    {"select", ProbeSelect, "--criteria JSON DOSSIER"},
    {"table", ProbeTable, "convert ENTREE SORTIE (.csv, .txt, .tbl, .xls)"},
    {"geotag", ProbeGeotag,
     "--track FICHIER|--folder DOSSIER [--offset-min N] [--max-gap-s N] FICHIER... | --fixed "
     "LAT LON FICHIER... [--raw EXT,EXT...] [--subject TEXTE] [--author TEXTE]"},
    {"crop", ProbeCrop,
     "--ratio L:H [--resize MAXPX | --max LxH] [--lossless] [--suffix S] [--overwrite] "
     "[--no-exif] (--dest DIR | --in-place) FICHIER..."},
    {"tag", ProbeTag,
     "[--overlay PNG] [--corner 0..3] [--offset X,Y] [--scale PCT] [--opacity PCT] "
     "[--suffix S] [--exif] (--dest DIR | --replace) FICHIER..."},
    {"patchwork", ProbePatchwork,
     "--cols N --rows N --cell LxH [--gutter G] [--background #RRVVBB] [--random] [--fill] "
     "--out FICHIER FICHIER..."},
    {"stills", ProbeStills, "[--every SECONDES] VIDEO DOSSIER"},
    {"contact-sheet", ProbeContactSheet, "--out FICHIER [--cols N --rows N] FICHIER..."},
    {"print", ProbePrint,
     "--pdf SORTIE [--per-page N] [--fill] [--landscape] [--dpi N] FICHIER..."},
    {"thumbnail", ProbeThumbnail, "[--size N] [--video] --out DOSSIER FICHIER..."},
};

} // namespace

// No Qt application object is created here: a command that needs one makes its own.
int main(int argc, char **argv) {
    // Done before the dispatch, so that every command finds the metadata library initialized.
    orvex::InitializeMetadataLibrary();
    if (argc >= 2) {
        for (const auto &command : kCommands) {
            // Testing run first keeps an empty first argument from matching the placeholder's
            // empty name and calling a null pointer; it gets the help instead.
            if (command.run && std::strcmp(argv[1], command.name) == 0)
                return command.run(std::vector<std::string>(argv + 2, argv + argc));
        }
    }
    // Reached with no argument or an unknown name. The help goes to stderr, so standard output
    // stays empty for a caller that parses it.
    std::fprintf(stderr, "Utilisation : vistarel-probe COMMANDE ARGUMENTS...\n"
                         "(\"--\" termine les options : les arguments qui suivent sont des "
                         "fichiers)\n");
    for (const auto &command : kCommands)
        if (command.run)
            std::fprintf(stderr, "  %s %s\n", command.name, command.usage);
    return 2;
}
