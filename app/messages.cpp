#include "app/messages.h"

#include "platform/debug_trace.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

void AfficherMessage(QWidget *parent, const QString &texte) {
    Trace(QStringLiteral("Message : ") + texte);
    QMessageBox::information(parent, QStringLiteral("Vistarel"), texte);
}

void AfficherAvertissement(QWidget *parent, const QString &texte) {
    Trace(QStringLiteral("Avertissement : ") + texte);
    QMessageBox::warning(parent, QStringLiteral("Vistarel"), texte);
}

QMessageBox *AfficherBilan(QWidget *parent, const QString &titre, const QString &texte,
                           const QString &details, bool avertissement) {
    Trace(QStringLiteral("Message : ") + texte);
    auto *boite = new QMessageBox(avertissement ? QMessageBox::Warning : QMessageBox::Information,
                                  titre.isEmpty() ? QStringLiteral("Vistarel") : titre, texte,
                                  QMessageBox::Ok, parent);
    boite->setObjectName(QStringLiteral("BilanTravail"));
    boite->setAttribute(Qt::WA_DeleteOnClose);
    if (!details.isEmpty())
        boite->setDetailedText(details);
    // The tools' titles are long: the box is made wide enough for the window manager's title
    // bar to show it whole beside its buttons. A message box sizes itself from its layout, so
    // the width goes in as a spacer across it.
    if (auto *grille = qobject_cast<QGridLayout *>(boite->layout())) {
        QFont policeTitre = boite->font();
        policeTitre.setBold(true);
        const int largeur =
            QFontMetrics(policeTitre).horizontalAdvance(boite->windowTitle()) * 5 / 4 + 160;
        grille->addItem(new QSpacerItem(largeur, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                        grille->rowCount(), 0, 1, grille->columnCount());
    }
    boite->open();
    return boite;
}

QString Compte(qsizetype n, const QString &singulier, const QString &pluriel) {
    return QString::number(n) + QLatin1Char(' ') + (n > 1 ? pluriel : singulier);
}
