// The small CSV table that keeps the copy presets ("Modeles.db"): one row a text line, fields
// separated by ";" and quoted with '"' when they hold ";", '"' or a line break. Rows and fields
// are numbered from 0 and read or written as text, integer, Boolean or number.
//
// Plain C++, no Qt. Texts are UTF-8. Numbers are written with a decimal point whatever the
// locale, and read with a point or a comma, so a file means the same on every machine.
// Not thread-safe: one table belongs to one window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class TMon_Csv {
public:
    TMon_Csv() = default;

    // Records the path and marks the table active; the file's rows when it exists, else an
    // empty table. Returns the number of rows. A file that exists but cannot be read throws
    // std::system_error. Files of the Windows program (Windows-1252, UTF-8 or UTF-16 with a
    // byte-order mark; CR LF, LF or CR) are read as they are.
    int Open(const std::filesystem::path &FichierBase);
    // Writes the rows (UTF-8, CR LF) over the recorded path, atomically; throws
    // std::system_error when the file cannot be written (the old file is then intact).
    void Save();
    void SaveAs(const std::filesystem::path &FichierBase);

    int Count() const { return static_cast<int>(fDB.size()); }

    // Appends a row made of one empty field and makes it current; −1 when not active.
    int AddEnreg();
    // Deletes the row when it exists; else nothing.
    void SupEnreg(int Row);

    // The getters throw std::out_of_range for a row that does not exist; a missing field is
    // an empty text (0, false). The setters add empty rows and fields as needed (a negative
    // row or field throws std::out_of_range).
    std::string getFieldAsString(int Row, int Col);
    void setFieldAsString(int Row, int Col, const std::string &Value);
    // Decimal text; 0 when the field is not a 32-bit decimal number.
    std::int32_t getFieldAsInteger(int Row, int Col);
    void setFieldAsInteger(int Row, int Col, std::int32_t Value);
    // True exactly when the field is "1".
    bool getFieldAsBoolean(int Row, int Col);
    void setFieldAsBoolean(int Row, int Col, bool Value);
    // Read with "." or "," as the decimal separator; 0 when it does not convert. Written as
    // the shortest text that reads back the same value, with ".".
    long double getFieldAsFloat(int Row, int Col);
    void setFieldAsFloat(int Row, int Col, long double Value);

    // Stable sort of the rows in ascending order of one field, compared byte by byte.
    void TrierParChamp(int NumChamp);

    // One row's text from its fields and back (exposed for the file format's tests).
    static std::string JoindreChamps(const std::vector<std::string> &champs);
    static std::vector<std::string> SeparerChamps(const std::string &ligne);
    // The rows of a file's bytes, as Open reads them.
    static std::vector<std::string> LignesDuFichier(const std::string &octets);

private:
    void RendreCourante(int Row);
    void InvaliderCourante() {
        fLI = -1;
        fRow.clear();
    }

    std::int32_t fLI = -1;
    std::int32_t fChampSort = 0;
    std::vector<std::string> fDB;
    std::vector<std::string> fRow;
    std::filesystem::path fFichierBase;
    bool fActive = false;
};
