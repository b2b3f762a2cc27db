// Messages to the user. Each is also traced (platform/debug_trace), which is how the
// process tests see what a window said.
#pragma once

#include <QString>

class QWidget;

void AfficherMessage(QWidget *parent, const QString &texte);
void AfficherAvertissement(QWidget *parent, const QString &texte);
