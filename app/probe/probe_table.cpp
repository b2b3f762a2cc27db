// vistarel-probe table convert IN OUT: a table read and written by the table engine, each
// file in the format of its extension.
#include "app/probe/probe_arguments.h"
#include "app/probe/probe_commands.h"
#include "app/probe/probe_json.h"

#include "platform/base/system_error_text.h"
#include "tools/table/mem_table/mem_table.h"
#include "tools/table/mem_table/table_content.h"
#include "tools/table/mem_table/table_text.h"

#include <fmt/format.h>

#include <cstdio>

namespace {

// The engine's failure told in French: a file that cannot be read or written gets the
// system's reason, a damaged TBL file says so; the engine's own comment stays for the rest.
std::string FailureText(const TMemTable &table, const std::string &file, bool reading) {
    if (table.TableError == vistarel::table::kErrorFile && table.TableSystemError != 0)
        return fmt::format("Impossible {} la table « {} » : {}", reading ? "de lire" : "d'écrire",
                           file, vistarel::files::SystemErrorText(table.TableSystemError));
    if (table.TableError == vistarel::table::kErrorStructure)
        return fmt::format("Le fichier « {} » n'est pas une table TBL valide.", file);
    return table.TableErrorComment;
}

int Failure(const TMemTable &table, const std::string &file, bool reading) {
    const std::string text = FailureText(table, file, reading);
    const std::string line =
        fmt::format("{{\"error\":{},\"comment\":{}}}\n", table.TableError, JsonString(text));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

} // namespace

int ProbeTable(const std::vector<std::string> &arguments) {
    const std::vector<std::string> args = Operandes(arguments);
    if (args.size() != 3 || args[0] != "convert") {
        std::fprintf(stderr, "Utilisation : vistarel-probe table convert ENTREE SORTIE\n");
        return 2;
    }
    const std::string &in = args[1];
    const std::string &out = args[2];
    if (vistarel::table::FormatSuffixOf(in) == "XLS") {
        std::fprintf(stderr, "Une feuille de calcul exportée ne se relit pas : %s\n", in.c_str());
        return 2;
    }
    TMemTable table;
    if (!table.LoadFromFile(in))
        return Failure(table, in, true);
    const bool saved = vistarel::table::FormatSuffixOf(out) == "XLS" ? table.SaveToExcelFile(out)
                                                                     : table.SaveToFile(out);
    if (!saved)
        return Failure(table, out, false);
    std::string fields;
    for (int i = 1; i <= table.FieldCount(); ++i)
        fields +=
            fmt::format("{}{{\"name\":{},\"type\":{}}}", i > 1 ? "," : "",
                        JsonString(table.FieldNameRead(i)), JsonString(table.DataTypeRead(i)));
    const std::string line = fmt::format(
        "{{\"in\":{},\"out\":{},\"name\":{},\"fields\":[{}],\"rows\":{}}}\n", JsonString(in),
        JsonString(out), JsonString(table.Name()), fields, table.RowCount());
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}
