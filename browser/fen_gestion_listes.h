// The window that receives the marked-list controls when the user detaches them.
#pragma once

#include <QWidget>

class TFen_GestionListes : public QWidget {
    Q_OBJECT
public:
    explicit TFen_GestionListes(QWidget *parent = nullptr);
};

extern TFen_GestionListes *Fen_GestionListes;
