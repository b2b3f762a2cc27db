// The files a job of the program has just written, changed or renamed (a position, a date, a
// turn, a tag or a crop in place, a new picture beside the photos), told to the windows that
// show them: the thumbnail page shows their new picture and badges at once, whether it follows
// its folder's outside changes or not. Called on the GUI thread, once a job's files are final.
#pragma once

#include <QObject>
#include <QStringList>

class TAnnonceFichiers : public QObject {
    Q_OBJECT
signals:
    // Full paths, as the job names them.
    void FichiersModifies(const QStringList &chemins);
};

TAnnonceFichiers &AnnonceFichiers();

// Nothing is told for an empty list.
void AnnoncerFichiersModifies(const QStringList &chemins);
