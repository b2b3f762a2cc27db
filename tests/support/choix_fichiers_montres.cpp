/*
 * Lists what Qt's own file dialog shows by reading the model behind its list view, polling until
 * enough names are enabled, then reading once more after a pause.
 */
#include "tests/support/choix_fichiers_montres.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QTest>

namespace vistarel::test {

QSet<QString> FichiersMontres(QFileDialog &dialogue, qsizetype attendus) {
    auto *vue = dialogue.findChild<QAbstractItemView *>(QStringLiteral("listView"));
    if (!vue)
        return {};
    // Asks for the root index at each reading, since the model fills while the waits below run
    // events.
    const auto lire = [vue] {
        QSet<QString> noms;
        const QModelIndex racine = vue->rootIndex();
        for (int i = 0; i < vue->model()->rowCount(racine); ++i) {
            const QModelIndex index = vue->model()->index(i, 0, racine);
            // A name the filter leaves out may be shown greyed rather than hidden.
            if (vue->model()->flags(index) & Qt::ItemIsEnabled)
                noms.insert(index.data().toString());
        }
        return noms;
    };
    (void)QTest::qWaitFor([&] { return lire().size() >= attendus; }, 5000);
    QTest::qWait(100);
    return lire();
}

} // namespace vistarel::test
