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
