// The favourite folders: the box on page 0 that opens one, and page 4 where they are edited
// on a copy that "Fermer" keeps and "Annuler" drops.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/messages.h"
#include "browser/marking/favoris.h"
#include "platform/file_names.h"

#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>

namespace {

QStringList Lignes(const QListWidget *liste) {
    QStringList lignes;
    for (int i = 0; i < liste->count(); ++i)
        lignes << liste->item(i)->text();
    return lignes;
}

} // namespace

void TFen_VisuApercus::BrancherFavoris() {
    connect(LesFavorits, &QComboBox::activated, this, [this](int index) {
        const QString dossier = LesFavorits->itemText(index);
        if (vistarel::platform::PathInfo(dossier).isDir())
            TrouveFichier(dossier, false);
    });
    auto *effaceLigne =
        PageFavoris->findChild<QPushButton *>(QStringLiteral("Bt_EffaceLigneFavoris"));
    auto *effaceListe =
        PageFavoris->findChild<QPushButton *>(QStringLiteral("Bt_EffaceListeFavoris"));
    auto *fermer = PageFavoris->findChild<QPushButton *>(QStringLiteral("Bt_FermerFavoris"));
    auto *annuler = PageFavoris->findChild<QPushButton *>(QStringLiteral("Bt_AnnulerFavoris"));
    connect(NouveauFavoris, &QLineEdit::returnPressed, this, [this] {
        const QString dossier = QDir::cleanPath(NouveauFavoris->text().trimmed());
        if (dossier.isEmpty() || dossier == QStringLiteral(".") ||
            !vistarel::platform::PathInfo(dossier).isDir())
            return;
        QStringList favoris = Lignes(ListeDesFavoris);
        if (!vistarel::browser::AjouterFavori(favoris, dossier)) {
            AfficherMessage(this, QString::fromUtf8(vistarel::browser::MessageFavoriDejaPresent));
            return;
        }
        ListeDesFavoris->clear();
        ListeDesFavoris->addItems(favoris);
        NouveauFavoris->clear();
    });
    connect(ListeDesFavoris, &QListWidget::currentRowChanged, this,
            [effaceLigne](int ligne) { effaceLigne->setEnabled(ligne >= 0); });
    connect(effaceLigne, &QPushButton::clicked, this,
            [this] { delete ListeDesFavoris->takeItem(ListeDesFavoris->currentRow()); });
    connect(effaceListe, &QPushButton::clicked, ListeDesFavoris, &QListWidget::clear);
    const auto retour = [this] {
        PageControl1->setCurrentIndex(0);
        Lb_ChoisirFavori->setVisible(LesFavorits->count() > 0);
    };
    connect(fermer, &QPushButton::clicked, this, [this, retour] {
        LesFavorits->clear();
        LesFavorits->addItems(Lignes(ListeDesFavoris));
        LesFavorits->setCurrentIndex(-1);
        Bt_AppliquerFermerClick();
        retour();
    });
    connect(annuler, &QPushButton::clicked, this, retour);
}

void TFen_VisuApercus::Bt_CacherFavorisClick() {
    GB_Favoris->hide();
    Bt_AfficherFavoris->setEnabled(true);
}

void TFen_VisuApercus::Bt_AfficherFavorisClick() {
    GB_Favoris->show();
    Bt_AfficherFavoris->setEnabled(false);
}

void TFen_VisuApercus::Bt_OuvrirPageFavoritsClick() {
    QStringList favoris;
    for (int i = 0; i < LesFavorits->count(); ++i)
        vistarel::browser::AjouterFavori(favoris, LesFavorits->itemText(i));
    ListeDesFavoris->clear();
    ListeDesFavoris->addItems(favoris);
    ListeDesFavoris->setCurrentRow(-1);
    if (auto *b = PageFavoris->findChild<QPushButton *>(QStringLiteral("Bt_EffaceLigneFavoris")))
        b->setEnabled(false);
    PageControl1->setCurrentIndex(4);
}
