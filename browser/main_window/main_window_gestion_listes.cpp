// Detaching the marked list: its page moves into the list window, which stays above the
// others, and comes back when the window is hidden again. A blank page holds its place among
// the pages meanwhile, so that the pages keep their numbers.
#include "browser/main_window/fen_visu_apercus.h"

#include "browser/marking/fen_gestion_listes.h"
#include "platform/form_storage.h"

#include <QTabWidget>
#include <QVBoxLayout>

void TFen_VisuApercus::Tb_Bt_GestionListesClick() {
    const int index = PageControl1->indexOf(PageListe);
    if (index >= 0) {
        if (!Fen_GestionListes)
            Fen_GestionListes = new TFen_GestionListes(this);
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
        Fen_GestionListes->show();
        Fen_GestionListes->raise();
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
