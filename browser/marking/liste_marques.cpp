/*
 * Keeps the marked paths in order together with their sizes and the running total. chemins_ holds
 * the order, tailles_ the size of each path and also the test for duplicates, and total_ the sum;
 * every change must keep the three in step. Methods that change the list emit modifiee once the
 * three agree again, and batches emit it once at the end. Lists are read and written as one path
 * per line, with an optional leading size line.
 */
#include "browser/marking/liste_marques.h"

#include "browser/thumbnails/liste_dossier.h"
#include "platform/base/atomic_file.h"
#include "platform/file_names.h"

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <span>

using vistarel::platform::DecodePathList;
using vistarel::platform::EncodePathList;
using vistarel::platform::NativePath;
using vistarel::platform::PathFile;
using vistarel::platform::PathInfo;

namespace vistarel::browser {

// A missing file or a folder counts as 0, so it can be marked without disturbing the total.
qint64 TailleFichierOuZero(const QString &chemin) {
    const PathInfo info(chemin);
    return info.isFile() ? std::max<qint64>(0, info.size()) : 0;
}

TListeMarques::TListeMarques(QObject *parent) : QObject(parent) {}

int TListeMarques::IndexDe(const QString &chemin) const {
    return Contient(chemin) ? int(chemins_.indexOf(chemin)) : -1;
}

// The one place where a path enters the list: it refuses empty and duplicate paths and raises
// negative sizes to 0. The caller emits the signal.
bool TListeMarques::ajouterSansSignal(const QString &chemin, qint64 taille) {
    if (chemin.isEmpty() || tailles_.contains(chemin))
        return false;
    taille = std::max<qint64>(0, taille);
    chemins_.append(chemin);
    tailles_.insert(chemin, taille);
    total_ += taille;
    return true;
}

bool TListeMarques::Ajouter(const QString &chemin) {
    // Tested before the size is read, to spare a disk access for a path that would be refused.
    if (chemin.isEmpty() || tailles_.contains(chemin))
        return false;
    return Ajouter(chemin, TailleFichierOuZero(chemin));
}

bool TListeMarques::Ajouter(const QString &chemin, qint64 taille) {
    if (!ajouterSansSignal(chemin, taille))
        return false;
    emit modifiee();
    return true;
}

// Returns how many were really added. Given "a", "a" and "", with "a" not yet marked, it adds one
// and emits a single signal.
int TListeMarques::AjouterTous(const QStringList &chemins) {
    int ajoutes = 0;
    for (const QString &c : chemins)
        if (!c.isEmpty() && !tailles_.contains(c) && ajouterSansSignal(c, TailleFichierOuZero(c)))
            ++ajoutes;
    if (ajoutes > 0)
        emit modifiee();
    return ajoutes;
}

bool TListeMarques::Retirer(const QString &chemin) {
    // An unmarked path gives index -1, which RetirerLigne refuses.
    return RetirerLigne(IndexDe(chemin));
}

bool TListeMarques::Renommer(const QString &ancien, const QString &nouveau) {
    const int index = IndexDe(ancien);
    // A new name already in the list is refused, the old name itself included, because two rows
    // would share one size entry.
    if (index < 0 || nouveau.isEmpty() || tailles_.contains(nouveau))
        return false;
    chemins_[index] = nouveau;
    // The size moves to the new key without being read again, so total_ stays right.
    tailles_.insert(nouveau, tailles_.take(ancien));
    emit modifiee();
    return true;
}

bool TListeMarques::RetirerLigne(int index) {
    if (index < 0 || index >= chemins_.size())
        return false;
    const QString chemin = chemins_.takeAt(index);
    total_ -= tailles_.take(chemin);
    emit modifiee();
    return true;
}

// Swaps two rows, sens being the distance: Deplacer(2, -1) exchanges rows 2 and 1. A move past
// either end is refused.
bool TListeMarques::Deplacer(int index, int sens) {
    const int autre = index + sens;
    if (sens == 0 || index < 0 || index >= chemins_.size() || autre < 0 || autre >= chemins_.size())
        return false;
    chemins_.swapItemsAt(index, autre);
    emit modifiee();
    return true;
}

void TListeMarques::Vider() {
    if (chemins_.isEmpty() && total_ == 0)
        return;
    chemins_.clear();
    tailles_.clear();
    total_ = 0;
    emit modifiee();
}

void TListeMarques::Trier() {
    std::stable_sort(chemins_.begin(), chemins_.end(), AvantDansLAffichage);
    emit modifiee();
}

// Returns whether the path is marked afterwards; an empty path gives false.
bool TListeMarques::Basculer(const QString &chemin) {
    if (Contient(chemin)) {
        Retirer(chemin);
        return false;
    }
    return Ajouter(chemin);
}

void TListeMarques::RelireTailles() {
    // The total is rebuilt from zero. Files that have vanished stay in the list with size 0.
    total_ = 0;
    for (const QString &c : std::as_const(chemins_)) {
        const qint64 t = TailleFichierOuZero(c);
        tailles_[c] = t;
        total_ += t;
    }
    emit modifiee();
}

// nullopt means the file could not be read, while an empty list means it held no paths.
std::optional<QStringList> LireListeChemins(const QString &fichier) {
    PathFile f(fichier);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray octets = f.readAll();
    // readAll does not report a failure itself; without this test a partly read file would pass
    // for a complete list.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    const QStringList lignes = DecodePathList(octets).split(QLatin1Char('\n'));
    QStringList chemins;
    QSet<QString> vus;
    bool premiere = true;
    for (QString ligne : lignes) {
        while (ligne.endsWith(QLatin1Char('\r')))
            ligne.chop(1);
        if (ligne.trimmed().isEmpty())
            continue;
        // The size line of a ".lst" file; a path never begins with a digit on this system's
        // absolute paths, and a network path ("\\server") is kept.
        if (premiere && ligne.at(0).isDigit()) {
            premiere = false;
            continue;
        }
        premiere = false;
        // The first occurrence keeps its place. Lines "2048", "/p/a", "/p/b", "/p/a" give "/p/a"
        // and "/p/b".
        if (!vus.contains(ligne)) {
            vus.insert(ligne);
            chemins.append(ligne);
        }
    }
    return chemins;
}

// A file that does not exist empties the list and counts as success; one that cannot be read
// returns false and leaves the list as it was.
bool TListeMarques::Charger(const QString &fichier) {
    if (!PathInfo::exists(fichier)) {
        Vider();
        return true;
    }
    const auto chemins = LireListeChemins(fichier);
    if (!chemins)
        return false;
    RemplacerPar(*chemins);
    return true;
}

namespace {

bool EcrireLignes(const QString &fichier, const QStringList &lignes, QString *erreur) {
    const QByteArray octets = EncodePathList(lignes);
    std::string message;
    // The span only borrows the bytes, so octets must live until the call returns.
    const bool ok = vistarel::files::WriteFileAtomically(
        NativePath(fichier),
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(octets.constData()),
                                      size_t(octets.size())),
        &message);
    if (!ok && erreur)
        *erreur = QString::fromStdString(message);
    return ok;
}

} // namespace

bool TListeMarques::Enregistrer(const QString &fichier, QString *erreur) const {
    return EcrireLignes(fichier, chemins_, erreur);
}

bool TListeMarques::EnregistrerLst(const QString &fichier, QString *erreur) const {
    QStringList lignes;
    lignes.reserve(chemins_.size() + 1);
    // The total in bytes goes first; LireListeChemins skips it because it begins with a digit.
    lignes.append(QString::number(total_));
    lignes.append(chemins_);
    return EcrireLignes(fichier, lignes, erreur);
}

// Sizes are read from disk again, and duplicates or empty paths drop out. The signal is sent even
// if the list ends up the same.
void TListeMarques::RemplacerPar(const QStringList &chemins) {
    chemins_.clear();
    tailles_.clear();
    total_ = 0;
    for (const QString &c : chemins)
        ajouterSansSignal(c, TailleFichierOuZero(c));
    emit modifiee();
}

int TListeMarques::Fusionner(const QStringList &chemins) {
    return AjouterTous(chemins);
}

QString TexteTailleSelection(qint64 octets) {
    const QLocale locale;
    // Rounded to whole units of 1024 bytes: 3000 bytes show as 3 and 400 bytes as 0.
    return QStringLiteral("Taille sélection :  %1 Koctets")
        .arg(locale.toString(double(octets) / 1024.0, 'f', 0));
}

QString TexteNombreMarques(int n) {
    // Zero takes the singular, as French does.
    return n < 2 ? QStringLiteral("%1 photo/vidéo marquée.").arg(n)
                 : QStringLiteral("%1 photos/vidéos marquées.").arg(n);
}

} // namespace vistarel::browser
