// The advanced selection's walks over files: a folder tree (subfolders whose name starts with
// "." left out; each folder visited once, by device and inode, so a link back to a parent
// ends; each file taken once, whatever the path it was reached by) or a given list of files.
// Each file whose extension is a shown type has its facts read (TFichierPhoto) and tested.
// The walk stops between two files when asked. TRechercheSelection runs one walk on the
// global thread pool and reports on the thread that created it.
#pragma once

#include "browser/marking/criteres_selection.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace vistarel::browser {

struct TProgressionRecherche {
    QString Dossier;      // the folder being walked
    int Repertoires = 0;  // folders walked so far
    int Fichiers = 0;     // files of a shown type seen
    int Selectionnes = 0; // of those, selected
};

struct TResultatRecherche {
    QStringList Selection; // in walk order, no path twice
    TProgressionRecherche Bilan;
    bool Interrompue = false;
};

using TArretRecherche = std::function<bool()>;
using TSuiviRecherche = std::function<void(const TProgressionRecherche &)>;

// `types`: the shown extensions as typed in the preferences (case and leading dot ignored).
TResultatRecherche RechercherDansRepertoire(const QString &racine, const QStringList &types,
                                            const TCriteresSelection &criteres,
                                            const TArretRecherche &arreter = {},
                                            const TSuiviRecherche &suivre = {});
TResultatRecherche RechercherDansFichiers(const QStringList &fichiers, const QStringList &types,
                                          const TCriteresSelection &criteres,
                                          const TArretRecherche &arreter = {},
                                          const TSuiviRecherche &suivre = {});

class TRechercheSelection : public QObject {
    Q_OBJECT
public:
    explicit TRechercheSelection(QObject *parent = nullptr);
    ~TRechercheSelection() override;

    // A folder tree when `racine` is given, else the files of `fichiers`.
    void Demarrer(const QString &racine, const QStringList &fichiers, const QStringList &types,
                  const TCriteresSelection &criteres);
    void Interrompre() { arret_->store(true); }
    bool EnCours() const { return enCours_; }

signals:
    // At most every 50 ms while the walk goes on.
    void progression(const vistarel::browser::TProgressionRecherche &etat);
    void terminee(const vistarel::browser::TResultatRecherche &resultat);

private:
    std::shared_ptr<std::atomic_bool> arret_ = std::make_shared<std::atomic_bool>(false);
    bool enCours_ = false;
};

} // namespace vistarel::browser

Q_DECLARE_METATYPE(vistarel::browser::TProgressionRecherche)
Q_DECLARE_METATYPE(vistarel::browser::TResultatRecherche)
