// A label that shows a path shortened to its width: the folders in the middle give way to
// "..." first, the root and the file name stay; the whole path is its tooltip.
#pragma once

#include <QLabel>

class TFileNameLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
public:
    explicit TFileNameLabel(QWidget *parent = nullptr);

    QString FileName() const { return FLabelText; }
    void setFileName(const QString &chemin);

    // The path shortened to fit `largeur` pixels in the font `mesure` measures with.
    static QString CheminRaccourci(const QString &chemin, const QFontMetrics &mesure, int largeur);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString FLabelText;
};
