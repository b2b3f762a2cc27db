#include "app/messages.h"

#include "platform/debug_trace.h"

#include <QMessageBox>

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
    boite->open();
    return boite;
}

QString Compte(qsizetype n, const QString &singulier, const QString &pluriel) {
    return QString::number(n) + QLatin1Char(' ') + (n > 1 ? pluriel : singulier);
}
