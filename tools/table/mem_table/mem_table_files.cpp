// The table's files: loading and saving by format, through the byte-level readers and
// writers; every save goes to a new file renamed into place.
#include "tools/table/mem_table/mem_table.h"

#include "platform/base/atomic_file.h"
#include "platform/base/system_error_text.h"
#include "platform/base/text_encoding.h"
#include "tools/table/mem_table/csv_format.h"
#include "tools/table/mem_table/excel_export.h"
#include "tools/table/mem_table/quoted_format.h"
#include "tools/table/mem_table/table_content.h"
#include "tools/table/mem_table/table_text.h"
#include "tools/table/mem_table/tbl_format.h"

#include <cerrno>
#include <exception>

using namespace vistarel::table;

namespace {

const char *const kCannotOpenDatabase = "1-Impossible d'ouvrir le fichier de la base de données";

} // namespace

// The common last step of the saves: the whole file is already built in memory, so a writer that
// refused the table is reported here before the disk is touched.
bool TMemTable::WriteFile(const std::filesystem::path &file, const WrittenTable &written) {
    if (!written.ok())
        return Fail(written.failure.code, written.failure.comment);
    try {
        vistarel::files::AtomicFileWriter writer(file);
        writer.write(written.bytes.data(), written.bytes.size());
        // Called once all the bytes are handed over: an exception from the opening or the write
        // skips it, and one thrown here is reported as a failed save as well.
        writer.commit();
    } catch (const std::exception &e) {
        // An exception that carries no system code gives 0 here; EIO then stands in, so the
        // failure still comes with a system error.
        const int code = vistarel::files::SystemErrorCode(e);
        return Fail(kErrorFile, kCannotWrite, code ? code : EIO);
    }
    return true;
}

// The suffix alone picks the format, the content is not looked at. A suffix other than TXT or TBL,
// or none, means CSV. SaveToFile makes the same choice, and the two must stay in step for a saved
// file to be read back by its own format.
bool TMemTable::LoadFromFile(const std::filesystem::path &file) {
    const std::string suffix = FormatSuffixOf(file);
    if (suffix == "TXT")
        return LoadFromISAMFile(file);
    if (suffix == "TBL")
        return LoadFromTBLFile(file);
    return LoadFromCSVFile(file);
}

bool TMemTable::LoadFromCSVFile(const std::filesystem::path &file) {
    ClearError();
    // A blank name gets its own message here, instead of the system error that opening it would
    // give.
    if (TrimBlanks(file.string()).empty())
        return Fail(kErrorFile, "Le nom de fichier de la base de données est vide");
    int code = 0;
    const auto bytes = ReadWholeFile(file, &code);
    if (!bytes)
        return Fail(kErrorFile, kCannotOpenDatabase, code);
    // Reached only once the bytes are in memory, so a file that cannot be read leaves the table's
    // name and rows as they were.
    name_ = TableNameOf(file);
    Install(ReadCsv(*bytes, CSVSeparator, false));
    return true;
}

bool TMemTable::LoadFieldsFromCSVFile(const std::filesystem::path &file) {
    ClearError();
    int code = 0;
    const auto bytes = ReadWholeFile(file, &code);
    if (!bytes)
        return Fail(kErrorFile, "1-Unable to open the file for reading", code);
    // Decoded and split only to learn whether there is a line at all. This comes before the name
    // and the content are replaced, so an empty file leaves the table unchanged; LoadFromCSVFile
    // has no such test.
    if (SplitLines(DecodeTextFile(*bytes)).empty())
        return Fail(kErrorFile, "Le fichier de la base de données est vide");
    name_ = TableNameOf(file);
    Install(ReadCsv(*bytes, CSVSeparator, true));
    return true;
}

bool TMemTable::SaveToFile(const std::filesystem::path &file) {
    const std::string suffix = FormatSuffixOf(file);
    if (suffix == "TXT")
        return SaveToISAMFile(file);
    if (suffix == "TBL")
        return SaveToTBLFile(file);
    return SaveToCSVFile(file);
}

bool TMemTable::SaveToCSVFile(const std::filesystem::path &file) {
    ClearError();
    return WriteFile(file, WriteCsv(fields, data, CSVSeparator, true, false));
}

// Appending rewrites the whole file: its present bytes are read, the new rows are put after them
// and the result goes through WriteFile. The file must therefore be readable beforehand.
bool TMemTable::AppendToCSVFile(const std::filesystem::path &file) {
    ClearError();
    int code = 0;
    const auto existing = ReadWholeFile(file, &code);
    if (!existing)
        return Fail(kErrorFile, kCannotWrite, code);
    // Without rows the file is not rewritten, but it has been read by now, so an unreadable one is
    // a failure even for an empty table.
    if (data.empty())
        return true;
    // The rows go in the file's own encoding, on a line of their own.
    WrittenTable rows =
        WriteCsv(fields, data, CSVSeparator, false, !vistarel::text::IsValidUtf8(*existing));
    // WriteFile would refuse these rows too; stopping here spares the copy of the existing bytes.
    if (!rows.ok())
        return Fail(rows.failure.code, rows.failure.comment);
    std::string before = *existing;
    // A last line without its line end would run into the first new row: "a;b" becomes "a;b" and
    // CR LF. A file that ends in CR or LF, or is empty, gets nothing added.
    if (!before.empty() && before.back() != '\n' && before.back() != '\r')
        before += "\r\n";
    rows.bytes.insert(0, before);
    return WriteFile(file, rows);
}

// ReadQuoted reports no failure, it makes a table of whatever text it is given, so reading the
// bytes is the one step that is checked.
bool TMemTable::LoadFromISAMFile(const std::filesystem::path &file) {
    ClearError();
    int code = 0;
    const auto bytes = ReadWholeFile(file, &code);
    if (!bytes)
        return Fail(kErrorFile, kCannotOpenDatabase, code);
    name_ = TableNameOf(file);
    Install(ReadQuoted(*bytes, CSVSeparator, QuoteSeparator));
    return true;
}

// The types are passed along because they decide the quoting, and the quoting is what lets
// LoadFromISAMFile find the types again.
bool TMemTable::SaveToISAMFile(const std::filesystem::path &file) {
    ClearError();
    return WriteFile(file, WriteQuoted(fields, ftypes, data, CSVSeparator, QuoteSeparator));
}

bool TMemTable::LoadFromTBLFile(const std::filesystem::path &file) {
    ClearError();
    int code = 0;
    const auto bytes = ReadWholeFile(file, &code);
    if (!bytes)
        return Fail(kErrorFile, "4-Unable to open file for reading", code);
    TblRead read = ReadTbl(*bytes);
    // This reader can refuse its bytes. The test comes before Install, so a refused file leaves
    // the present table in place.
    if (read.failure.code != 0)
        return Fail(read.failure.code, read.failure.comment);
    // The name comes from inside the file, not from its path. It is taken out before the content
    // is moved away, and assigned after Install so that it has the last word.
    std::string name = std::move(read.content.name);
    Install(std::move(read.content));
    name_ = std::move(name);
    return true;
}

bool TMemTable::SaveToTBLFile(const std::filesystem::path &file) {
    ClearError();
    return WriteFile(file, WriteTbl(name_, fields, ftypes, data));
}

bool TMemTable::SaveToExcelFile(const std::filesystem::path &file) {
    ClearError();
    return WriteFile(file, WriteExcel(fields, data));
}
