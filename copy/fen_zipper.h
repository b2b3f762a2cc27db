// The zip window: the marked files into a new zip archive chosen with the save dialog, made
// on a worker with progress and a stop; the result (or why there is none) is told.
#pragma once

#include "copy/zip_photos.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

class TFen_Zipper : public QDialog {
    Q_OBJECT
public:
    TFen_Zipper(const QStringList &fichiers, QWidget *parent = nullptr);
    ~TFen_Zipper() override;

    QLabel *JvLabel1 = nullptr;
    QLineEdit *FichierZip = nullptr;
    QToolButton *Bt_ChoisirZip = nullptr;
    QProgressBar *Progression = nullptr;
    QLabel *Lb_Resultat = nullptr;
    QPushButton *Bt_Zipper = nullptr;
    QPushButton *Bt_Fermer = nullptr;

    // "Zipper".
    void Zipper();
    bool EnCours() const { return travail_ != nullptr; }
    const vistarel::copie::TResultatZip &Resultat() const { return resultat_; }

signals:
    void Termine();

public slots:
    void reject() override;

private:
    void Fin(const vistarel::copie::TResultatZip &resultat);

    QStringList fichiers_;
    QPointer<vistarel::copie::TTravailZip> travail_;
    vistarel::copie::TResultatZip resultat_;
};
