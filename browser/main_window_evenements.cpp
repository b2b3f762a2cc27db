// Events the main window looks at before its controls: its own keys on the thumbnail page,
// and the left panel's resizes, which the selection row follows. The keys act only while no
// text field has the focus (Backspace there edits the text, it must not delete the marked
// files) and only without modifiers (Ctrl+C is not C).
#include "browser/fen_visu_apercus.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>

namespace {

bool EstChampTexte(const QWidget *w) {
    for (; w; w = w->focusProxy()) {
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) ||
            qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QKeySequenceEdit *>(w))
            return true;
        if (const auto *combo = qobject_cast<const QComboBox *>(w); combo && combo->isEditable())
            return true;
        if (w->focusProxy() == w)
            break;
    }
    return false;
}

} // namespace

bool TFen_VisuApercus::eventFilter(QObject *watched, QEvent *event) {
    if (watched == Panel1 && event->type() == QEvent::Resize) {
        largeurPanel1_ = Panel1->width();
        // The selection row's buttons start where the thumbnail area starts.
        if (QLayout *ligne = Panel_BoutonsSelection->layout()) {
            QMargins marges = ligne->contentsMargins();
            marges.setLeft(Panel1->width() + 5);
            ligne->setContentsMargins(marges);
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto *cible = qobject_cast<QWidget *>(watched);
        if (cible && cible->window() == this && ToucheFenetre(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TFen_VisuApercus::ToucheFenetre(QKeyEvent *event) {
    if (!PageControl1 || PageControl1->currentIndex() != 0)
        return false;
    if (EstChampTexte(QApplication::focusWidget()))
        return false;
    // The numeric pad's Delete carries the keypad flag; nothing else may be held.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Holding a key down must not start a second deletion or menu.
    const bool listeNonVide = LesFichiersMarques->count() > 0 && !event->isAutoRepeat();
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (!listeNonVide)
            return false;
        emit DemandeSuppressionMarques();
        return true;
    case Qt::Key_Escape:
        Interrompre = true;
        return false; // a dialog or an editor may want it too
    case Qt::Key_C:
        if (!listeNonVide)
            return false;
        emit DemandeMenuCopie();
        return true;
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
        if (QAbstractButton *b = GroupeTailleVignettes->button(event->key() - Qt::Key_F5))
            b->click();
        return true;
    default:
        return false;
    }
}
