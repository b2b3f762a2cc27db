// "MakerNotes.ini": the descriptions of the maker-note tags shown by the EXIF window. One
// section per maker-note kind (optionally "UseTagsFrom", the kind whose tag sections it
// shares), one per tag ("Kind.$0001": "TagDescription", "TreatAsTagGroup" and value keys
// mapping a value text to the text shown) and one per element of a tag listed element by
// element ("Kind.$0001(3)"). Section and key names are compared without regard to case.
// Read whole into memory; the file itself is never written back.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace vistarel::tools {

class MakerNotesIni {
public:
    // The text of an INI file: UTF-8 or UTF-16 by their byte-order mark; without one, UTF-8
    // when the bytes are valid UTF-8, else Windows-1252 (files edited on Windows).
    static QString DecoderTexte(const QByteArray &octets);
    static MakerNotesIni DepuisOctets(const QByteArray &octets);

    bool Vide() const { return sections_.isEmpty(); }
    QStringList Sections() const { return noms_; }
    bool SectionExiste(const QString &section) const;
    bool CleExiste(const QString &section, const QString &cle) const;
    // The value of the first occurrence of the key, else the default.
    QString LireTexte(const QString &section, const QString &cle,
                      const QString &parDefaut = QString()) const;
    // A decimal, "$hex" or "0x" hex integer; the default when missing or unreadable.
    int LireEntier(const QString &section, const QString &cle, int parDefaut) const;

private:
    QHash<QString, QHash<QString, QString>> sections_; // case-folded names
    QStringList noms_;                                 // as written, in file order
};

// The file of the program folder (written first from the resources when missing; a folder
// where it cannot be written is no error), else the copy in the resources, else nothing.
MakerNotesIni ChargerMakerNotesIni(const QString &repertoireAppli);

// The copy shipped in the program's resources.
QByteArray MakerNotesIniRessource();

} // namespace vistarel::tools
