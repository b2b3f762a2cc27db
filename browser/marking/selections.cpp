/*
 * Answers which frames or files a multiple selection covers, without touching the marked list. The
 * name and type filters both rest on ExtensionFichier's upper-cased, dotless extension and keep
 * the order of the input.
 */
#include "browser/marking/selections.h"

#include "browser/preferences/extensions_fichiers.h"

#include <QFileInfo>

namespace vistarel::browser {

// From 3 to 6 gives 3, 4, 5; from 7 to 4 gives 7, 6, 5. Equal indexes give an empty list, as the
// loop ends before its first step.
std::vector<int> CasesAMarquerEntre(int premiereMarque, int caseCliquee) {
    std::vector<int> cases;
    const int sens = caseCliquee > premiereMarque ? 1 : -1;
    for (int i = premiereMarque; i != caseCliquee; i += sens)
        cases.push_back(i);
    return cases;
}

// The ticked extensions are upper-cased here but not stripped of a dot, so they must come as
// "jpg", not ".jpg". A file without an extension never matches, because empty entries are passed
// over.
bool CorrespondAuNom(const QString &chemin, const CritereNom &critere) {
    if (critere.texte.isEmpty())
        return false;
    const QString ext = ExtensionFichier(chemin);
    bool extensionCochee = false;
    for (const QString &e : critere.extensions)
        if (!e.isEmpty() && e.toUpper() == ext) {
            extensionCochee = true;
            break;
        }
    if (!extensionCochee)
        return false;
    const QString nomComplet = QFileInfo(chemin).fileName();
    const qsizetype point = nomComplet.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix goes: "vue.2.jpg" is compared as "vue.2".
    QString nom = point >= 0 ? nomComplet.left(point) : nomComplet;
    QString texte = critere.texte;
    if (!critere.respecterCasse) {
        nom = nom.toUpper();
        texte = texte.toUpper();
    }
    switch (critere.position) {
    case PositionNom::Debut:
        return nom.startsWith(texte);
    case PositionNom::Fin:
        return nom.endsWith(texte);
    case PositionNom::NImporteOu:
        break;
    }
    return nom.contains(texte);
}

QStringList FichiersSelonNom(const QStringList &fichiers, const CritereNom &critere) {
    QStringList r;
    for (const QString &f : fichiers)
        if (CorrespondAuNom(f, critere))
            r.append(f);
    return r;
}

QStringList FichiersDeType(const QStringList &fichiers, const QStringList &extensions) {
    // Normalised once before the loop, as ExtensionDansListe expects a list already in that form.
    const QStringList normalisees = NormaliserExtensions(extensions);
    QStringList r;
    for (const QString &f : fichiers)
        if (ExtensionDansListe(f, normalisees))
            r.append(f);
    return r;
}

} // namespace vistarel::browser
