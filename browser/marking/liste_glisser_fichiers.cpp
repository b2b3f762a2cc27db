/*
 * Replaces the list's own drag by one that hands file paths to TSourceGlisserFichiers. The paths
 * come from FichiersAGlisser when it is set, otherwise from the row texts.
 */
#include "browser/marking/liste_glisser_fichiers.h"

#include "browser/marking/source_glisser_fichiers.h"

TListeGlisserFichiers::TListeGlisserFichiers(QWidget *parent)
    : QListWidget(parent), source_(new TSourceGlisserFichiers(this)) {
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
}

void TListeGlisserFichiers::mousePressEvent(QMouseEvent *event) {
    // OnAppui runs before the base class handles the press, so it still sees the selection as it
    // was.
    if (count() > 0 && OnAppui)
        OnAppui();
    QListWidget::mousePressEvent(event);
}

void TListeGlisserFichiers::startDrag(Qt::DropActions) {
    QStringList fichiers;
    if (FichiersAGlisser)
        fichiers = FichiersAGlisser();
    else
        for (int i = 0; i < count(); ++i)
            fichiers << item(i)->text();
    source_->Glisser(this, fichiers);
}
