// A work file beside a user's file, for the outside tools that write a picture the program then
// checks and puts in place: its name is one the program recognises, it stays locked while the
// object lives (a cleanup of the folder by another job leaves it), a tool writes into it in
// place (jpegtran opens its output for writing, it does not replace it), and it is removed when
// the object dies. Nothing goes into the program folder, and a killed run's file is cleaned up
// by the next job in that folder.
#pragma once

#include <QByteArray>
#include <QString>

class TravailVoisin {
public:
    // Beside `cible` (the file the work is for). Never throws: Chemin() is empty and Erreur()
    // says why, in French, when the folder refuses it.
    explicit TravailVoisin(const QString &cible);
    ~TravailVoisin();
    TravailVoisin(const TravailVoisin &) = delete;
    TravailVoisin &operator=(const TravailVoisin &) = delete;

    const QString &Chemin() const { return chemin_; }
    const QString &Erreur() const { return erreur_; }
    int Descripteur() const { return fd_; }

    // A new descriptor of the file for reading what a tool wrote into it (the caller closes
    // it), -1 on failure. Some drives (FAT through fusefat) give, through a descriptor opened
    // before a tool wrote, the file as it was then: what a tool wrote is read through this.
    int OuvrirEnLecture() const;

    // Empties the file for a new attempt of a tool.
    bool Vider();
    // The file's size now, -1 when it cannot be read.
    qint64 Taille() const;
    // The whole content, as a tool left it.
    QByteArray Lire() const;
    // Replaces the content; false when the disk refuses it (Erreur() then says why).
    bool Ecrire(const QByteArray &octets);
    // Why an outside tool may have failed to write the file, as far as its disk tells: full
    // (less than `besoin` bytes free) or read-only, in French; empty otherwise.
    QString RaisonDisque(qint64 besoin) const;
    // The same as the system's error number (ENOSPC, EROFS), 0 when the disk tells nothing.
    int CodeDisque(qint64 besoin) const;

private:
    QString chemin_;
    QString erreur_;
    int fd_ = -1;
};
