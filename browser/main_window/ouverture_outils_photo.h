// How the browser opens the photo tools, which live in a module built on top of it: the
// tools fill these entries at start-up, the main window and the thumbnail frame call them.
// An entry left empty (a test without the tools) does nothing. The window entries give the
// window they opened (it frees itself when closed), so the caller can follow it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct TOuvertureOutilsPhoto {
    // The crop and resize window on the photos; `redimensionner` opens it for resizing.
    std::function<QWidget *(QWidget *parent, const QStringList &photos, bool redimensionner)>
        Recadrer;
    std::function<QWidget *(QWidget *parent, const QStringList &photos)> Tagger;
    std::function<QWidget *(QWidget *parent, const QStringList &photos)> Patchwork;
    std::function<void(QWidget *parent, const QString &video)> ExtrairePhotosVideo;
    // The GPS window on the photos; their RAW companions are found by these extensions.
    std::function<void(QWidget *parent, const QStringList &photos,
                       const QStringList &extensionsRaw)>
        InjecterGPS;
};

TOuvertureOutilsPhoto &OuvertureOutilsPhoto();
