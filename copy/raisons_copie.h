// Why a copy failed, in the words the user reads in the copy's report and messages: the
// copier's result and the system's error number become a short French reason.
#pragma once

#include "platform/base/safe_copy.h"

#include <QString>

namespace vistarel::copie {

// "Permission refusée", "Disque plein", "Fichier source illisible", "Fichier source
// introuvable"...; empty for a copy made.
QString RaisonEchecCopie(files::CopyResult resultat, int codeErreur);

// The reason of a system error number met while writing.
QString RaisonErreurSysteme(int code);

// The reason of an error met while naming the file `nom`: a name the drive refuses (EILSEQ,
// ENAMETOOLONG) is named in it; any other error as RaisonErreurSysteme.
QString RaisonNomRefuse(int code, const QString &nom);

// Empty when a file can be made in the folder; else why not. The folder is tried by making
// a file there and removing it: only that answers for network shares, read-only disks and
// every user alike.
QString RaisonDossierNonInscriptible(const QString &dossier);

} // namespace vistarel::copie
