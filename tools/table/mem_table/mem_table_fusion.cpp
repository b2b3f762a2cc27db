// Merging two tables into a new one.
#include "tools/table/mem_table/mem_table.h"

#include "tools/table/mem_table/table_content.h"

#include <utility>

// Makes the field list from the specs, then stacks the rows of this table and those of the source
// under it; rows are not matched with each other, so 3 rows and 2 rows give 5. False, with the
// destination untouched, when the specs start with no usable item. The shared parser psv is reset
// on the way.
bool TMemTable::Fusion(TMemTable &destination, const TMemTable &source,
                       const std::string &fieldSpecs) {
    psv.CSVSeparator = CSVSeparator;
    psv.Init(fieldSpecs);
    std::string item;
    if (!psv.NextField(item) || item.empty())
        return false;
    enum class Mode { Common, All, List } mode = Mode::List;
    // A first item that is neither keyword is already a field name, so the parser is rewound to
    // deliver it again: "COMMON;*" goes on at "*", "NAME;CITY" starts over at "NAME".
    if (item == "COMMON")
        mode = Mode::Common;
    else if (item == "ALL")
        mode = Mode::All;
    else
        psv.Init(fieldSpecs);

    // Built apart and moved in at the end: the destination may be this table or the source.
    TMemTable merged;
    // The type is set only when AddField accepted the name; otherwise back() would be the type of
    // another field.
    const auto addFrom = [&merged](const TMemTable &table, int f) {
        if (merged.AddField(table.fields[size_t(f)]))
            merged.ftypes.back() = table.ftypes[size_t(f)];
    };
    while (psv.NextField(item)) {
        // With ALL, the source's fields come first, then this table's. In the two other modes the
        // star stands for the fields of this table that the source has too. It closes the list:
        // items after it are not read.
        if (item == "*") {
            if (mode == Mode::All) {
                for (size_t f = 0; f < source.fields.size(); ++f)
                    addFrom(source, int(f));
                for (size_t f = 0; f < fields.size(); ++f)
                    addFrom(*this, int(f));
            } else {
                for (size_t f = 0; f < fields.size(); ++f)
                    if (source.FieldSlot(fields[f]) >= 0)
                        addFrom(*this, int(f));
            }
            break;
        }
        if (merged.FieldSlot(item) >= 0)
            continue;
        const int own = FieldSlot(item);
        const int theirs = source.FieldSlot(item);
        // When both tables have the field, this table's type wins.
        if (own >= 0) {
            if (merged.AddField(item))
                merged.ftypes.back() = ftypes[size_t(own)];
        } else if (theirs >= 0) {
            if (merged.AddField(item))
                merged.ftypes.back() = source.ftypes[size_t(theirs)];
        } else {
            // A name found in neither table still becomes a field, empty in every row.
            merged.AddField(item);
        }
    }

    merged.data.reserve(data.size() + source.data.size());
    for (const TMemTable *table : {static_cast<const TMemTable *>(this), &source}) {
        // The slot of each merged field in this table, looked up once for all its rows. A negative
        // slot leaves the value empty.
        std::vector<int> from(merged.fields.size());
        for (size_t f = 0; f < merged.fields.size(); ++f)
            from[f] = table->FieldSlot(merged.fields[f]);
        for (const TRow &row : table->data) {
            TRow values(merged.fields.size());
            for (size_t f = 0; f < values.size(); ++f) {
                if (from[f] < 0)
                    continue;
                // As GetData reads them: without double quotes.
                values[f] = row[size_t(from[f])];
                std::erase(values[f], '"');
            }
            merged.data.push_back(std::move(values));
        }
    }
    destination = std::move(merged);
    return true;
}
