/*
 * Builds the whole about box in its constructor, stacking the labels and the button in one
 * vertical layout. "Fermer" ends the modal run through QDialog::accept. The minimum width comes
 * last because it is measured from the window title and the filled layout.
 */
#include "browser/dialogs/fen_apropos.h"

#include "app/demarrage.h"

#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// These hints ask for a title bar without a close box or system menu. Escape still closes the
// window through QDialog.
TFen_Apropos::TFen_Apropos(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("Fen_Apropos"));
    setWindowTitle(QStringLiteral("À propos de Vistarel"));
    Lb_Titre = new QLabel(QStringLiteral("Vistarel ") + VersionExecutable(), this);
    Lb_Titre->setObjectName(QStringLiteral("Lb_Titre"));
    Lb_Titre->setAlignment(Qt::AlignCenter);
    QFont police = Lb_Titre->font();
    police.setPointSize(police.pointSize() + 6);
    police.setBold(true);
    Lb_Titre->setFont(police);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QIcon(QStringLiteral(":/IconeSansExif")).pixmap(128, 128));
    Bt_Fermer = new QPushButton(QStringLiteral("Fermer"), this);
    Bt_Fermer->setObjectName(QStringLiteral("Bt_Fermer"));
    Bt_Fermer->setDefault(true);
    auto *disposition = new QVBoxLayout(this);
    disposition->addWidget(Lb_Titre);
    disposition->addWidget(Image1);
    disposition->addWidget(Bt_Fermer, 0, Qt::AlignCenter);
    connect(Bt_Fermer, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for the window manager's title bar to show the whole title beside its
    // buttons, and for the version in its large type.
    QFont policeTitre = font();
    policeTitre.setBold(true);
    // A quarter more than the bold title, plus 160 pixels: a title 200 pixels wide gives 250 + 160
    // = 410, which wins over the floor of 360.
    const int titre = QFontMetrics(policeTitre).horizontalAdvance(windowTitle()) * 5 / 4 + 160;
    setMinimumWidth(std::max({minimumSizeHint().width(), titre, 360}));
}
