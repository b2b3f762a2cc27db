#include "app/placement_fenetre.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QMargins &DernierCadre() {
    static QMargins cadre;
    return cadre;
}

bool Encadree(const QWidget *fenetre) {
    return !(fenetre->windowFlags() & Qt::FramelessWindowHint);
}

// The windows and dialogs a user moves, not menus, tool tips or the splash.
bool FenetreAPlacer(const QWidget *w) {
    if (!w->isWindow() || w->testAttribute(Qt::WA_DontShowOnScreen))
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool;
}

const char *const kCadreAttendu = "vistarel_cadre_attendu";
const char *const kTitreCompte = "vistarel_titre_compte";

// A dialog as wide as its title needs in the window manager's title bar (its text in bold,
// its buttons beside it), so that no title is cut in the middle; never wider than the screen.
void ElargirPourTitre(QWidget *w) {
    if (w->windowType() == Qt::Window || w->windowTitle().isEmpty() || !Encadree(w) ||
        w->isMaximized() || w->isFullScreen())
        return;
    QScreen *ecran = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const int place = ecran ? ecran->availableGeometry().width() - 2 * kMargeEcranTitre : 0;
    const int voulue = std::min(LargeurPourTitre(w->windowTitle(), w->font()), place);
    if (auto *boite = qobject_cast<QMessageBox *>(w)) {
        // A message box sizes itself from its layout at each layout request, its title
        // counted narrower than a title bar draws it: the room goes into its layout, once.
        auto *grille = qobject_cast<QGridLayout *>(boite->layout());
        if (!grille || boite->property(kTitreCompte).toBool())
            return;
        boite->setProperty(kTitreCompte, true);
        const QMargins m = grille->contentsMargins();
        grille->addItem(new QSpacerItem(voulue - m.left() - m.right(), 0, QSizePolicy::Minimum,
                                        QSizePolicy::Fixed),
                        grille->rowCount(), 0, 1, grille->columnCount());
        return;
    }
    if (voulue <= w->width())
        return;
    if (w->minimumWidth() == w->maximumWidth())
        w->setFixedWidth(voulue);
    else
        w->resize(voulue, w->height());
}

class GardienPlacement final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override {
        const QEvent::Type type = evenement->type();
        if (type != QEvent::Show && type != QEvent::ShowToParent && type != QEvent::Move &&
            type != QEvent::Resize)
            return false;
        auto *w = qobject_cast<QWidget *>(objet);
        if (!w || !FenetreAPlacer(w))
            return false;
        switch (type) {
        case QEvent::Show:
            ElargirPourTitre(w);
            // A window not placed yet is only sized here: a dialog is centred over its parent
            // by its own show, after this, and the window manager places the others.
            AjusterDansEcran(w, w->testAttribute(Qt::WA_Moved));
            // Its own frame is not known yet: once more when the window manager has put it,
            // which a move or a resize tells, or else a moment later.
            if (Encadree(w) && w->frameGeometry() == w->geometry()) {
                w->setProperty(kCadreAttendu, true);
                for (int delai : {300, 1500})
                    QTimer::singleShot(delai, w, [w] { AjusterUneFoisEncadree(w); });
            }
            break;
        case QEvent::ShowToParent:
            // A message box sizes itself in its own show, after the filter saw it.
            ElargirPourTitre(w);
            // The dialog now centred over its parent (Qt counted the parent's frame, not its
            // own).
            if (qobject_cast<QDialog *>(w) || w->testAttribute(Qt::WA_Moved))
                AjusterDansEcran(w);
            break;
        default:
            AjusterUneFoisEncadree(w);
        }
        return false;
    }

private:
    static void AjusterUneFoisEncadree(QWidget *w) {
        if (w->property(kCadreAttendu).toBool() && w->isVisible() &&
            w->frameGeometry() != w->geometry()) {
            w->setProperty(kCadreAttendu, false);
            AjusterDansEcran(w);
        }
    }
};

} // namespace

int LargeurPourTitre(const QString &titre, const QFont &police) {
    QFont gras = police;
    gras.setBold(true);
    return QFontMetrics(gras).horizontalAdvance(titre) + kPlaceBoutonsTitre;
}

QRect PlacementDansZone(const QRect &zone, QPoint coin, QSize taille, QSize minimum,
                        QMargins cadre) {
    const QSize place = zone.size().shrunkBy(cadre);
    const QSize finale = taille.boundedTo(place).expandedTo(minimum);
    // The frame's corner, kept inside; a window larger than the zone starts at its corner.
    const int largeurCadre = finale.width() + cadre.left() + cadre.right();
    const int hauteurCadre = finale.height() + cadre.top() + cadre.bottom();
    const int x = std::clamp(coin.x() - cadre.left(), zone.left(),
                             std::max(zone.left(), zone.left() + zone.width() - largeurCadre));
    const int y = std::clamp(coin.y() - cadre.top(), zone.top(),
                             std::max(zone.top(), zone.top() + zone.height() - hauteurCadre));
    return {QPoint(x + cadre.left(), y + cadre.top()), finale};
}

void AjusterDansEcran(QWidget *fenetre, bool deplacer) {
    if (!fenetre || fenetre->isMaximized() || fenetre->isFullScreen())
        return;
    QScreen *ecran = fenetre->screen();
    if (!ecran)
        ecran = QGuiApplication::primaryScreen();
    if (!ecran)
        return;
    const QRect g = fenetre->geometry();
    const QRect f = fenetre->frameGeometry();
    // No frame is known before a window manager has framed the window (or without one).
    QMargins cadre(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                   f.bottom() - g.bottom());
    if (!cadre.isNull())
        DernierCadre() = cadre;
    else if (Encadree(fenetre))
        cadre = DernierCadre();
    const QRect place = PlacementDansZone(ecran->availableGeometry(), g.topLeft(), g.size(),
                                          fenetre->minimumSize(), cadre);
    // The window's own place, not its frame's: the same whether the window manager has
    // framed it yet or not.
    if (deplacer && place != g)
        fenetre->setGeometry(place);
    else if (place.size() != g.size())
        fenetre->resize(place.size());
}

QMargins CadreFenetreConnu() {
    return DernierCadre();
}

void DefinirCadreConnu(QMargins cadre) {
    DernierCadre() = cadre;
}

void GarderFenetresDansEcran(QApplication *application) {
    static GardienPlacement *gardien = nullptr;
    if (!application || gardien)
        return;
    gardien = new GardienPlacement(application);
    application->installEventFilter(gardien);
}
