#include "browser/marking/fen_gestion_listes.h"

#include "platform/debug_trace.h"
#include "platform/form_storage.h"

#include <QCloseEvent>

TFen_GestionListes *Fen_GestionListes = nullptr;

// Kept above the main window as a non-modal dialog of it (window managers keep a dialog
// above its parent) rather than by staying on top of every window: the windows and questions
// it opens must come in front of it.
TFen_GestionListes::TFen_GestionListes(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Fen_GestionListes"));
    setWindowTitle(QStringLiteral("Gestion des listes de sélection"));
    setMinimumSize(450, 565);
}

void TFen_GestionListes::RestaurerPlacement(const vistarel::platform::FormStorage &stockage) {
    if (const auto placement = stockage.readPlacement(objectName())) {
        QRect place = placement->geometry;
        place.setSize(place.size().expandedTo(minimumSize()));
        setGeometry(place);
    }
}

bool TFen_GestionListes::EnregistrerPlacement(vistarel::platform::FormStorage &stockage) const {
    const QRect place = isMaximized() ? normalGeometry() : geometry();
    if (!place.isValid())
        return false;
    return stockage.writePlacement(objectName(), {place, isMaximized()});
}

void TFen_GestionListes::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    Trace(QStringLiteral("---------------------OnShow Fen_GestionListes"));
}

void TFen_GestionListes::closeEvent(QCloseEvent *event) {
    // Hidden by whoever owns the list's controls, never left hidden with them inside.
    event->ignore();
    emit FermetureDemandee();
}
