// The window that receives the marked-list controls when the user detaches them: shown
// non-modally by the main window, above it, its placement kept in its INI section. What it
// opens is parented to it and comes in front of it.
#pragma once

#include <QWidget>

namespace vistarel::platform {
class FormStorage;
}

class TFen_GestionListes : public QWidget {
    Q_OBJECT
public:
    explicit TFen_GestionListes(QWidget *parent = nullptr);

    // The placement stored in the section "Fen_GestionListes"; the size is never below the
    // window's minimum.
    void RestaurerPlacement(const vistarel::platform::FormStorage &stockage);
    bool EnregistrerPlacement(vistarel::platform::FormStorage &stockage) const;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TFen_GestionListes *Fen_GestionListes;
