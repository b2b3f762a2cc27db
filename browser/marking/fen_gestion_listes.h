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

signals:
    // The user closed the window with its title bar's button: the list goes back to its page,
    // as the "Liste" button would put it, so that the next click shows the window again.
    void FermetureDemandee();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};

extern TFen_GestionListes *Fen_GestionListes;
