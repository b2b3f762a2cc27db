// Events the main window looks at before its controls: its own keys on the thumbnail page,
// and the left panel's resizes, which the selection row follows. The keys act only while no
// text field has the focus (Backspace there edits the text, it must not delete the marked
// files) and only without modifiers (Ctrl+C is not C).
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/thumbnails/remplissage_page.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QWheelEvent>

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
    // The thumbnails' hints show only while the preference asks for them.
    if (event->type() == QEvent::ToolTip && AfficherInfos && !AfficherInfos->isChecked()) {
        auto *cible = qobject_cast<QWidget *>(watched);
        if (cible && Panel2 && Panel2->isAncestorOf(cible))
            return true;
    }
    if (watched == Panel2 && event->type() == QEvent::Resize)
        Panel2Resize();
    // The outside applications' table keeps its columns whole whatever its size or style.
    if (watched == GrilleAppliTraitement &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
        DefinirLargeursColonnes();
    // The wheel pages anywhere on the thumbnail page but over the tree, which scrolls.
    if (event->type() == QEvent::Wheel && PageControl1 && PageControl1->currentIndex() == 0) {
        auto *cible = qobject_cast<QWidget *>(watched);
        if (cible && cible->window() == this && !MonShellTreeView1->isAncestorOf(cible) &&
            cible != MonShellTreeView1 && PageUtilisateur->isAncestorOf(cible)) {
            const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
            if (delta != 0) {
                ValeurDernierWheelDelta = delta;
                SurVolApercus = true;
                TimerMouseWheel->start();
            }
            // The slider would move by itself as well: one page step per wheel turn.
            if (cible == PagesBar)
                return true;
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
        if (RemplissagePage)
            RemplissagePage->Interrompre();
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
