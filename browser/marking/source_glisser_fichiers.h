// Dragging files out of the program as copies: the photo of a cell, or the marked list.
#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

class TSourceGlisserFichiers : public QObject {
    Q_OBJECT
public:
    explicit TSourceGlisserFichiers(QObject *parent = nullptr);

    // Starts the drag from `source` and returns when it ends; true when the files were
    // dropped somewhere that copied them. Only a copy is ever offered: the originals stay.
    bool Glisser(QWidget *source, const QStringList &fichiers);

    // The data a drop target receives: the files as local URLs.
    static class QMimeData *DonneesFichiers(const QStringList &fichiers);
};
