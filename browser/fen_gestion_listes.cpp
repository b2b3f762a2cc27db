/*
 * Creates an empty titled window; Qt::Window keeps it top-level even with a parent.
 */
#include "browser/fen_gestion_listes.h"

TFen_GestionListes *Fen_GestionListes = nullptr;

TFen_GestionListes::TFen_GestionListes(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Fen_GestionListes"));
    setWindowTitle(QStringLiteral("Gestion des listes de sélection"));
}
