// What one run of a photo tool shares between its files, whatever thread each is done on: the
// outputs it has written (a later output of the run never replaces one of them), the cleanup
// of the folders it writes into (the work files a killed run left there), and the stop after a
// failure of a whole disk (a full or read-only disk: every later file would fail the same way,
// so they are reported as not reached).
#pragma once

#include "platform/base/work_files.h"

#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>

namespace vistarel::outils {

class TLotSorties {
public:
    // Before the run writes into a folder.
    void Nettoyer(const QString &dossier);
    // Claims a name the run may replace: false when the run has already written or claimed it.
    bool Reserver(const QString &chemin);
    // A failure with the system's error number `code`; a failure of the whole disk stops the
    // run.
    void NoterEchec(int code);
    bool Arrete() const { return arret_; }

private:
    static QString Cle(const QString &chemin);

    std::mutex mutex_;
    QSet<QString> reserves_;
    vistarel::files::StaleWorkFileSweeper nettoyage_;
    std::atomic<bool> arret_{false};
};

} // namespace vistarel::outils
