// "Recadrage manuel": photo after photo, the user places a crop frame held at the ratio and
// saves the crop (losslessly, or resized as the crop tool asked). Each save runs on a worker;
// a photo that cannot be read says so in the view and the list stays usable.
#pragma once

#include "tools/crop/recadrage.h"

#include <QDialog>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TVueRecadrage;

namespace vistarel::platform {
class FormStorage;
}
namespace vistarel::outils {
class TTraitementLot;
}

class TFen_RacadrageManuel : public QDialog {
    Q_OBJECT
public:
    struct TEntree {
        QString source;
        QString LeNouveauNom; // fixed when the window opens
    };

    explicit TFen_RacadrageManuel(QWidget *parent = nullptr,
                                  vistarel::platform::FormStorage *stockage = nullptr);
    ~TFen_RacadrageManuel() override;

    void Preparer(const vistarel::recadrage::TOptions &options, std::vector<TEntree> entrees,
                  const QString &titre);
    void ChargerEntree(int index);
    // "Taille Max possible".
    void CadreMaximum();
    // "Enregistrer l'image recadrée"; false when saving is not possible now.
    bool Enregistrer();

    TVueRecadrage *Image = nullptr;
    QListWidget *ListeFichiers = nullptr;
    QLineEdit *EdHaut = nullptr;
    QLineEdit *EdGauche = nullptr;
    QLineEdit *EdLargeur = nullptr;
    QLineEdit *EdHauteur = nullptr;
    QLabel *LabelTaillePapier = nullptr;
    QPushButton *Bt_MaxFormats = nullptr;
    QPushButton *Bt_Valider = nullptr;
    QWidget *Panel_Fin = nullptr;
    // Under the end panel's sentence: how many crops were written and how many failed.
    QLabel *Lb_Bilan = nullptr;
    // The result of the last save.
    const vistarel::recadrage::TResultat &DernierResultat() const { return dernier_; }

signals:
    void Enregistre();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void MiseAJourLecture();
    void PlacerPanelFin();
    void FinEnregistrement();

    vistarel::platform::FormStorage *stockage_;
    vistarel::recadrage::TOptions options_;
    std::vector<TEntree> entrees_;
    int courant_ = -1;
    std::unique_ptr<vistarel::outils::TTraitementLot> lot_;
    vistarel::recadrage::TResultat dernier_;
    int enregistrees_ = 0;
    int echecs_ = 0;
};
