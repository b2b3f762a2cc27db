// The names each destination folder of a copy held when it was last read, set apart from
// their case: a name not among them is not asked of the drive. There each question can cost
// a search of the whole folder (a card through its user-space driver answers that it holds no
// such name only once it has compared it with every name there), and a job asks for every
// file it copies. The folders are read again once forgotten (the copy job forgets them at each
// batch), so a file that appears meanwhile is soon seen; none is ever replaced for it: a name
// is checked again when it is given.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace vistarel::copie {

class TNomsPresents {
public:
    // False when nothing of that path can be there: its folder was read and holds no name
    // like it, whatever the case, the accents' form or a short alias a drive would match.
    bool PeutExister(const QString &chemin);
    // Every folder is read again when next asked about.
    void Oublier() { dossiers_.clear(); }

private:
    struct Dossier {
        bool lu = false; // false: it could not be read, every name is asked of the drive
        QSet<QString> cles;
    };
    QHash<QString, Dossier> dossiers_;
};

} // namespace vistarel::copie
