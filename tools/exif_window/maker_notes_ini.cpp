/*
 * Reads the maker-note descriptions into a two-level table, section then key, and answers text and
 * integer lookups on it. ChargerMakerNotesIni picks the bytes, from the program folder or from the
 * embedded resource, and DepuisOctets decodes them and parses them line by line. Storing and
 * looking up both pass names through Cle, so the two sides agree whatever the case. After parsing,
 * the lookups only read, and they fall back to the caller's default instead of reporting an error.
 */
#include "tools/exif_window/maker_notes_ini.h"

#include "platform/base/atomic_file.h"
#include "platform/base/text_encoding.h"
#include "platform/file_names.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <string>
#include <system_error>

// The resources of this module live in a static library: they must be pulled in by name.
static void InitialiserRessourcesFenExifs() {
    // The macro declares an external function, so it has to be expanded outside any namespace;
    // inside one, the link would fail.
    Q_INIT_RESOURCE(fen_exifs);
}

namespace vistarel::tools {

namespace {

// A description file is a few hundred kilobytes at most; anything far larger is not one.
constexpr qint64 kTailleMaximale = 16 * 1024 * 1024;

// Both sides of a lookup need this same form: " Kind.$000A " and "kind.$000a" give one key.
QString Cle(const QString &nom) {
    return nom.trimmed().toCaseFolded();
}

} // namespace

QString MakerNotesIni::DecoderTexte(const QByteArray &octets) {
    if (octets.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(octets.constData() + 3, octets.size() - 3);
    // The mark FF FE means little-endian and FE FF big-endian; its two bytes are cut off before
    // decoding.
    if (octets.startsWith("\xFF\xFE") || octets.startsWith("\xFE\xFF")) {
        QStringDecoder decodeur(octets.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                              : QStringConverter::Utf16BE);
        return decodeur.decode(octets.mid(2));
    }
    return QString::fromStdString(vistarel::text::DecodeLegacyText(
        std::string_view(octets.constData(), size_t(octets.size()))));
}

MakerNotesIni MakerNotesIni::DepuisOctets(const QByteArray &octets) {
    MakerNotesIni ini;
    const QString texte = DecoderTexte(octets);
    QHash<QString, QString> *courante = nullptr;
    for (QStringView ligne : QStringView(texte).split(QLatin1Char('\n'))) {
        ligne = ligne.trimmed();
        if (ligne.isEmpty() || ligne.startsWith(QLatin1Char(';')) ||
            ligne.startsWith(QLatin1Char('#')))
            continue;
        if (ligne.startsWith(QLatin1Char('[')) && ligne.endsWith(QLatin1Char(']'))) {
            const QString nom = ligne.mid(1, ligne.size() - 2).trimmed().toString();
            const QString cle = Cle(nom);
            // A section met twice is listed once, and its later keys join the earlier ones.
            if (!ini.sections_.contains(cle))
                ini.noms_ << nom;
            // Inserting into sections_ can move its entries, so this pointer is taken again at
            // each header and no insertion happens while it is in use.
            courante = &ini.sections_[cle];
            continue;
        }
        const qsizetype egal = ligne.indexOf(QLatin1Char('='));
        // Keys before the first header, lines without "=" and lines with nothing before it are
        // dropped.
        if (!courante || egal <= 0)
            continue;
        const QString cle = Cle(ligne.left(egal).toString());
        if (!courante->contains(cle))
            courante->insert(cle, ligne.mid(egal + 1).trimmed().toString());
    }
    return ini;
}

bool MakerNotesIni::SectionExiste(const QString &section) const {
    return sections_.contains(Cle(section));
}

bool MakerNotesIni::CleExiste(const QString &section, const QString &cle) const {
    const auto s = sections_.constFind(Cle(section));
    return s != sections_.constEnd() && s->contains(Cle(cle));
}

QString MakerNotesIni::LireTexte(const QString &section, const QString &cle,
                                 const QString &parDefaut) const {
    const auto s = sections_.constFind(Cle(section));
    if (s == sections_.constEnd())
        return parDefaut;
    const auto v = s->constFind(Cle(cle));
    return v == s->constEnd() ? parDefaut : *v;
}

int MakerNotesIni::LireEntier(const QString &section, const QString &cle, int parDefaut) const {
    QString texte = LireTexte(section, cle).trimmed();
    int base = 10;
    bool negatif = false;
    if (texte.startsWith(QLatin1Char('-')) || texte.startsWith(QLatin1Char('+'))) {
        negatif = texte.startsWith(QLatin1Char('-'));
        texte.remove(0, 1);
    }
    if (texte.startsWith(QLatin1Char('$'))) {
        base = 16;
        texte.remove(0, 1);
    } else if (texte.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        texte.remove(0, 2);
    }
    bool ok = false;
    const qlonglong valeur = texte.toLongLong(&ok, base);
    // The sign is already removed, so a second one, as in "--5", is refused. The negative side
    // reaches one further: "-2147483648" is accepted, "2147483648" gives the default.
    if (!ok || texte.isEmpty() || valeur < 0 || valeur > qlonglong(INT32_MAX) + (negatif ? 1 : 0))
        return parDefaut;
    return int(negatif ? -valeur : valeur);
}

QByteArray MakerNotesIniRessource() {
    InitialiserRessourcesFenExifs();
    QFile ressource(QStringLiteral(":/MakerNotes"));
    if (!ressource.open(QIODevice::ReadOnly))
        return {};
    return ressource.readAll();
}

MakerNotesIni ChargerMakerNotesIni(const QString &repertoireAppli) {
    // The folder is joined as it stands, so it must end with a separator.
    const QString chemin = repertoireAppli + QStringLiteral("MakerNotes.ini");
    const QByteArray ressource = MakerNotesIniRessource();
    if (!QFileInfo::exists(chemin) && !ressource.isEmpty() && !repertoireAppli.isEmpty()) {
        try {
            vistarel::files::AtomicFileWriter fichier(
                vistarel::platform::PathBytes(chemin).toStdString());
            fichier.write(ressource.constData(), size_t(ressource.size()));
            fichier.commit(false); // never over a file that appeared meanwhile
        } catch (const std::system_error &) {
            // A read-only program folder: the copy in the resources serves.
        }
    }
    QFile fichier(chemin);
    // A file that cannot be opened or exceeds the size limit is passed over for the embedded copy.
    if (fichier.open(QIODevice::ReadOnly) && fichier.size() <= kTailleMaximale)
        return MakerNotesIni::DepuisOctets(fichier.readAll());
    return MakerNotesIni::DepuisOctets(ressource);
}

} // namespace vistarel::tools
