// The main window: the folder tree beside the pages of thumbnails, and the pages of
// preferences, the marked list, the copy check and the favourites.
#pragma once

#include <QMainWindow>
#include <QStringList>

#include <memory>

namespace vistarel::platform {
class FormStorage;
}

class TFen_VisuApercus : public QMainWindow {
    Q_OBJECT
public:
    explicit TFen_VisuApercus(const QStringList &arguments, QWidget *parent = nullptr);
    ~TFen_VisuApercus() override;

    // The program's arguments, each followed by one blank.
    QString CommandeLancement;

    // The command line of a later start of the program: its arguments joined with blanks
    // name a file whose folder and page are shown.
    void RecevoirLigneCommande(const QStringList &arguments);

    // Opens the folder of a file and shows the page that holds it. A folder that does not
    // exist is reported and the current page kept. Returns whether the folder exists.
    bool TrouveFichier(const QString &fichier, bool marquerRecherche);

    // False while a copy job is queued (the user is told why).
    bool FormCloseQuery();

    vistarel::platform::FormStorage &StockageIni() { return *stockage_; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void FormDestroy();

    // "VistarelV6.ini", shared by every window that keeps settings.
    std::unique_ptr<vistarel::platform::FormStorage> stockage_;
    bool premierAffichage_ = true;
};

extern TFen_VisuApercus *Fen_VisuApercus;
