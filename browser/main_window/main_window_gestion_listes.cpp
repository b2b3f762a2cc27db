// Detaching the marked list: its page moves into the list window, which stays above this
// window, and comes back when the window is hidden again. A blank page holds its place among
// the pages meanwhile, so that the pages keep their numbers. The windows and questions of the
// commands started from the list window belong to it.
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/marking/fen_gestion_listes.h"
#include "platform/form_storage.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTabWidget>
#include <QVBoxLayout>

QWidget *TFen_VisuApercus::FenetreHote() {
    QWidget *liste = Fen_GestionListes;
    if (!liste || !liste->isVisible() || !PageListe || PageListe->window() != liste)
        return this;
    QObject *source = sender();
    if (auto *action = qobject_cast<QAction *>(source))
        return PopupMenuCopier->actions().contains(action) && hoteMenuCopie_ ? hoteMenuCopie_.data()
                                                                             : this;
    if (auto *controle = qobject_cast<QWidget *>(source))
        return controle->window() == liste ? liste : this;
    return QApplication::activeWindow() == liste ? liste : this;
}

void TFen_VisuApercus::Tb_Bt_GestionListesClick() {
    const int index = PageControl1->indexOf(PageListe);
    if (index >= 0) {
        if (!Fen_GestionListes)
            Fen_GestionListes = new TFen_GestionListes(this);
        connect(Fen_GestionListes, &TFen_GestionListes::FermetureDemandee, this,
                &TFen_VisuApercus::Tb_Bt_GestionListesClick, Qt::UniqueConnection);
        if (!Fen_GestionListes->layout()) {
            new QVBoxLayout(Fen_GestionListes);
            Fen_GestionListes->RestaurerPlacement(StockageIni());
        }
        const bool courante = PageControl1->currentIndex() == index;
        PageControl1->removeTab(index);
        PageControl1->insertTab(index, new QWidget, QStringLiteral("Liste"));
        if (courante)
            PageControl1->setCurrentIndex(0);
        Fen_GestionListes->layout()->addWidget(PageListe);
        PageListe->show();
        // Room for every control of the list, whatever the stored minimum.
        Fen_GestionListes->setMinimumSize(Fen_GestionListes->minimumSize().expandedTo(
            Fen_GestionListes->layout()->minimumSize()));
        Fen_GestionListes->show();
        Fen_GestionListes->raise();
        Fen_GestionListes->activateWindow();
    } else if (Fen_GestionListes) {
        Fen_GestionListes->EnregistrerPlacement(StockageIni());
        Fen_GestionListes->hide();
        constexpr int kIndexPageListe = 2;
        QWidget *place = PageControl1->widget(kIndexPageListe);
        PageControl1->removeTab(kIndexPageListe);
        delete place;
        PageControl1->insertTab(kIndexPageListe, PageListe, QStringLiteral("Liste"));
    }
    LesFichiersMarquesChange();
}
