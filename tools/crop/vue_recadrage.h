// The picture of the manual crop window with its crop frame: the picture fitted into the
// view on grey, the frame drawn over it with yellow handles, dragged by its inside, its
// edges or its corners and kept at the ratio.
#pragma once

#include "tools/crop/cadre_ratio.h"

#include <QImage>
#include <QWidget>

#include <optional>

class TVueRecadrage : public QWidget {
    Q_OBJECT
public:
    explicit TVueRecadrage(QWidget *parent = nullptr);

    // The picture shown (possibly reduced) and the full upright size it stands for.
    void DefinirImage(const QImage &image, QSize tailleReelle);
    void Vider(const QString &message = {});
    bool AUneImage() const { return !image_.isNull(); }
    QSize TailleReelle() const { return taille_; }

    void DefinirRapport(vistarel::recadrage::TRapport k) { k_ = k; }
    const vistarel::recadrage::TCadre &Cadre() const { return cadre_; }
    void DefinirCadre(const vistarel::recadrage::TCadre &cadre);

signals:
    void CadreModifie();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF ZoneImage() const;
    QRectF VersEcran(const vistarel::recadrage::TCadre &c) const;
    QPointF VersImage(QPointF ecran) const;
    std::optional<vistarel::recadrage::TPrise> PriseSous(QPointF ecran) const;

    QImage image_;
    QSize taille_;
    QString message_;
    vistarel::recadrage::TRapport k_;
    vistarel::recadrage::TCadre cadre_;
    std::optional<vistarel::recadrage::TPrise> prise_;
    vistarel::recadrage::TCadre depart_;
    QPointF pointDepart_;
};
