// A picture view: a scroll area painting a bitmap at a scale, centred when it is smaller than
// the view. While the scale changes it paints a quick nearest-pixel preview; once the scale
// has rested for a moment it paints a picture resampled with its kernel (Lanczos 3 for the
// photo, box for the memorised picture): the whole picture when that stays reasonably
// small, else the part in view.
#pragma once

#include "platform/bitmap32.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QImage>
#include <QTimer>

class QPainter;

class TVueImage : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TVueImage(vistarel::bitmap32::Noyau noyau, QWidget *parent = nullptr);

    // The bitmap shown (kept as ARGB32 premultiplied); a null image clears the view.
    void setBitmap(const QImage &bitmap);
    const QImage &Bitmap() const { return bitmap_; }
    bool Vide() const { return bitmap_.isNull(); }
    void Effacer() { setBitmap(QImage()); }

    double Echelle() const { return echelle_; }
    // Keeps the point at the centre of the view in place. The refined picture follows after
    // `delaiAffinageMs` (0: at the next turn of the event loop).
    void setEchelle(double echelle, int delaiAffinageMs = 150);

    void setCouleurFond(const QColor &couleur);
    void Defiler(int dx, int dy);

    // A French message painted over the view: centred when there is no picture, in a band at
    // the top over a picture (a photo shown in part). Empty: none.
    void setMessage(const QString &message);
    QString Message() const { return message_; }

    // Whether the picture painted now is the refined one.
    bool AffinageFait() const { return !affinee_.isNull() && echelleAffinee_ == echelle_; }
    // Computes the refined picture now (a pending one is done at once).
    void AffinerMaintenant();
    const QImage &ImageAffinee() const { return affinee_; }

signals:
    void affinageTermine();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    QSize TailleContenu() const;
    // Where the scaled picture's top-left corner is painted in the viewport.
    QPoint Origine() const;
    void MettreAJourBarres();
    void PlanifierAffinage(int delaiMs);
    void PeindreMessage(QPainter &p);

    vistarel::bitmap32::Noyau noyau_;
    QImage bitmap_;
    double echelle_ = 1.0;
    QColor fond_{70, 70, 70};
    QString message_;
    // The refined picture, covering zoneAffinee_ of the scaled picture at echelleAffinee_.
    QImage affinee_;
    QRect zoneAffinee_;
    double echelleAffinee_ = 0.0;
    QTimer minuterieAffinage_;
};
