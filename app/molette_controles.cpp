#include "app/molette_controles.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QWheelEvent>

namespace {

const char *const kMoletteLibre = "vistarel_molette_libre";
const char *const kChoisiAuClic = "vistarel_choisi_au_clic";

// A control whose value the wheel would change: number and date boxes, lists, sliders, and the
// tabs of a page control (the wheel would change the page). Scroll bars scroll.
bool AValeur(const QWidget *w) {
    if (qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
        qobject_cast<const QTabBar *>(w))
        return true;
    return qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w);
}

// The control a focus change concerns: the widget itself, or the number box or list whose
// editing field it is.
QWidget *ControleDuFocus(QWidget *w) {
    if (AValeur(w))
        return w;
    QWidget *parent = w->parentWidget();
    return parent && AValeur(parent) && w->focusProxy() == parent ? parent : nullptr;
}

class GardienMolette final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override {
        switch (evenement->type()) {
        case QEvent::Polish:
            if (auto *w = qobject_cast<QWidget *>(objet);
                w && AValeur(w) && w->focusPolicy() == Qt::WheelFocus)
                // A wheel turn would give it the focus, and then its value.
                w->setFocusPolicy(Qt::StrongFocus);
            return false;
        case QEvent::FocusIn:
            if (auto *w = qobject_cast<QWidget *>(objet))
                if (QWidget *controle = ControleDuFocus(w))
                    NoterFocus(controle, static_cast<QFocusEvent *>(evenement)->reason());
            return false;
        case QEvent::Wheel: {
            auto *w = qobject_cast<QWidget *>(objet);
            if (!w || !AValeur(w) || w->property(kMoletteLibre).toBool())
                return false;
            if (w->hasFocus() && w->property(kChoisiAuClic).toBool())
                return false;
            // Not chosen by the user: the turn goes on to what lies round it.
            evenement->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // Clicked into: the wheel is the user's until the control next gets the focus otherwise
    // (the keyboard, the program); without the focus it never is. A list opening over it, or
    // its window coming back to the front, changes nothing.
    static void NoterFocus(QWidget *controle, Qt::FocusReason raison) {
        if (raison == Qt::PopupFocusReason || raison == Qt::ActiveWindowFocusReason)
            return;
        controle->setProperty(kChoisiAuClic, raison == Qt::MouseFocusReason);
    }
};

} // namespace

void ReserverMoletteAuxControlesChoisis(QApplication *application) {
    static GardienMolette *gardien = nullptr;
    if (!application || gardien)
        return;
    gardien = new GardienMolette(application);
    application->installEventFilter(gardien);
}

void LaisserMoletteSansClic(QWidget *controle) {
    if (controle)
        controle->setProperty(kMoletteLibre, true);
}
