// The question asked before a lossless turn that would lose the edge pixels of a picture whose
// size allows no perfect turn.
#pragma once

#include <QString>

class QWidget;

// `raison` is the turn's own text (which photo, how many columns and rows); true when the user
// agrees to the loss.
bool AccepterRognage(QWidget *parent, const QString &raison);
