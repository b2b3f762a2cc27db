// "Extraire des photos de la vidéo": ffmpeg pulls stills out of a video into a work folder
// (on a worker), their thumbnails arrive from the thumbnailer's threads, the selected still
// is previewed and a copy saved under a name made from the video's.
#pragma once

#include <atomic>
#include <memory>

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

namespace vistarel::platform {
class FormStorage;
class Thumbnailer;
} // namespace vistarel::platform
namespace vistarel::outils {
class TTraitementLot;
}

class TFen_ExtractPhotos : public QDialog {
    Q_OBJECT
public:
    explicit TFen_ExtractPhotos(QWidget *parent = nullptr,
                                vistarel::platform::FormStorage *stockage = nullptr);
    // Stops the thumbnails and the extraction under way, and waits for them.
    ~TFen_ExtractPhotos() override;

    QString FichierVideo;
    QString RepPhotosExtraites;
    bool DejaCharge = false;

    // Timer1's work: extraction on the worker, then the listing.
    void Extraire();
    // Steps 2 to 4: the list of stills and their thumbnails.
    void Lister();
    // Saves the selected still under `nom` (the dialog's answer).
    bool EnregistrerSous(const QString &nom);
    QString NomPropose() const;
    int NombreVignettesRecues() const { return recues_; }
    const QStringList &Noms() const { return noms_; }

    QListWidget *ListView1 = nullptr;
    QLabel *Lb_Infos = nullptr;
    QLabel *Image = nullptr;
    QPushButton *Bt_Enregistrer = nullptr;
    QTimer *Timer1 = nullptr;

signals:
    void ListeAffichee();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Selection();

    vistarel::platform::FormStorage *stockage_;
    std::unique_ptr<vistarel::platform::Thumbnailer> vignettes_;
    std::unique_ptr<vistarel::outils::TTraitementLot> extraction_;
    QTimer *relister_ = nullptr;
    QStringList noms_;
    int recues_ = 0;
    bool dossierPret_ = false;
    // Whether the last extraction went through (ffmpeg present and content).
    std::shared_ptr<std::atomic<bool>> extraitOk_ = std::make_shared<std::atomic<bool>>(true);
};
