// "Création d'un Patchwork": one large picture made of a grid of the photos, drawn on a
// worker cell by cell (the view shows it growing, "Arrêter" stops it), then saved as JPEG or
// BMP or copied to the clipboard.
#pragma once

#include "tools/patchwork/patchwork.h"

#include <QDialog>

#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace vistarel::platform {
class FormStorage;
}
namespace vistarel::outils {
class TTraitementLot;
}

class TFen_Patchwork : public QDialog {
    Q_OBJECT
public:
    explicit TFen_Patchwork(QWidget *parent = nullptr,
                            vistarel::platform::FormStorage *stockage = nullptr);
    ~TFen_Patchwork() override;

    QString ListePhotos() const;
    void setListePhotos(const QString &texte);

    // Recomputes the sizes and makes the empty picture; false (with the message and the
    // counts back to 10) when it would be too large.
    bool CalculerTailles();
    // "Dessiner le Patchwork"; false when nothing was started.
    bool DessinerClick();
    // Saves the picture under a name (the dialog's answer); the name written or empty.
    QString EnregistrerSous(const QString &nom);
    bool EnCours() const;
    const QImage &Patchwork() const { return image_; }
    // The files the last drawing could not read, each once in the list's order, as
    // "name : reason".
    const QStringList &Illisibles() const { return illisiblesNommes_; }

    QSpinBox *NbColl = nullptr;
    QSpinBox *NBLignes = nullptr;
    QPushButton *CouleurFond = nullptr;
    QLabel *Infos = nullptr;
    QComboBox *FormatVignettes = nullptr;
    QSpinBox *EdLargeurVignette = nullptr;
    QSpinBox *EdHauteurVignettes = nullptr;
    QSpinBox *Gouttiere = nullptr;
    QCheckBox *RetailleImage2Vignette = nullptr;
    QGroupBox *GroupeFichiers = nullptr;
    QListWidget *LesPhotos = nullptr;
    QCheckBox *SuivreOrdreSaisie = nullptr;
    QPushButton *Bt_Dessiner = nullptr;
    QPushButton *Bt_Copier = nullptr;
    QPushButton *Bt_Enregistrer = nullptr;
    QPushButton *Bt_Arreter = nullptr;
    QLabel *Image = nullptr;
    QProgressBar *Progression = nullptr;

signals:
    void DessinTermine();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void Construire();
    void Afficher();
    void FinDessin(bool arret);
    void ChoisirCouleur();
    void RestaurerReglages();
    void EnregistrerReglages();

    vistarel::platform::FormStorage *stockage_;
    std::unique_ptr<vistarel::outils::TTraitementLot> lot_;
    QColor fond_ = Qt::black;
    QImage image_;
    QSize vignette_;
    std::vector<vistarel::patchwork::TEmplacement> cases_;
    std::vector<QImage> cellules_;
    std::vector<char> illisibles_; // 1 for a cell whose photo could not be read
    std::vector<QString> raisons_; // why, for those cells
    int dessinees_ = 0;
    int lues_ = 0; // cells that show a photo
    QStringList illisiblesNommes_;
    QList<QWidget *> groupes_;
};
