// The histogram frame of the viewer: the red, green and blue histograms of the displayed
// picture as three coloured layers over a black 256 x 150 field, a channel chooser, the count
// under the mouse, and an alarm button when one peak dwarfs the rest.
#pragma once

#include "tools/viewer/comptage_histogramme.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

class THistogramme : public QWidget {
    Q_OBJECT
public:
    explicit THistogramme(QWidget *parent = nullptr);

    // The picture analysed (copied); an empty picture is ignored.
    void setBitmap(const QImage &bitmap);
    // A file analysed: a name other than the current one is stored and its picture loaded;
    // when the load fails the name is cleared and the previous histogram kept.
    void setFichier(const QString &fichier);
    QString Fichier() const { return FNomFichier; }
    // Counts and maxima to zero (the means stay); the field is drawn empty.
    void Clear();
    // The histogram as a CSV file; false on any failure (the file is then left as it was).
    bool ExporterCSV(const QString &fichier) const;

    const TRGBHistoArray &Histogramme() const { return FHistogram; }
    // The field as shown: the black background with the visible layers blended over it.
    QImage ImageAffichee() const;

    QComboBox *ChoixCanal;
    QWidget *Histo1;
    QLabel *Lb_Infos;
    QToolButton *Bt_Alarme;

private:
    friend class TZoneHistogramme;

    void Tracer(bool alarmePermise);
    void ChoisirCanal(int index);
    void MontrerInfos(int x);

    QImage FBitmapSource;
    QImage LaBitmap;
    QString FNomFichier;
    TRGBHistoArray FHistogram;
    QImage LeRouge, LeVert, LeBleu;
    bool rougeVisible_ = true, vertVisible_ = true, bleuVisible_ = true;
};
