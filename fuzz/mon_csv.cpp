// libFuzzer target: a CSV table file's bytes cut into rows and fields; every row's fields,
// joined again, must split back into the same fields.
#include "tools/table/mon_csv.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string octets(reinterpret_cast<const char *>(data), size);
    for (const std::string &ligne : TMon_Csv::LignesDuFichier(octets)) {
        const auto champs = TMon_Csv::SeparerChamps(ligne);
        if (TMon_Csv::SeparerChamps(TMon_Csv::JoindreChamps(champs)) != champs)
            std::abort();
    }
    return 0;
}
