/*
 * Wraps a list of paths as URLs in a QMimeData and runs a copy-only drag with it.
 */
#include "browser/marking/source_glisser_fichiers.h"

#include "platform/file_names.h"

#include <QDrag>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

TSourceGlisserFichiers::TSourceGlisserFichiers(QObject *parent) : QObject(parent) {
    setObjectName(QStringLiteral("DropFileSource1"));
}

// The caller owns the returned object; Glisser hands it over to the QDrag.
QMimeData *TSourceGlisserFichiers::DonneesFichiers(const QStringList &fichiers) {
    auto *donnees = new QMimeData;
    QList<QUrl> urls;
    for (const QString &fichier : fichiers)
        urls.append(vistarel::platform::UrlFromPath(fichier));
    donnees->setUrls(urls);
    return donnees;
}

bool TSourceGlisserFichiers::Glisser(QWidget *source, const QStringList &fichiers) {
    if (!source || fichiers.isEmpty())
        return false;
    auto *glisser = new QDrag(source);
    glisser->setMimeData(DonneesFichiers(fichiers));
    // exec returns the action performed, so a cancelled or refused drag gives false.
    return glisser->exec(Qt::CopyAction, Qt::CopyAction) == Qt::CopyAction;
}
