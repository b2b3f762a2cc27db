// A folder field: the path typed or chosen with the folder dialog ("..."), for the windows of
// the file operations. With typing off, the folder can only be picked in the dialog.
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

class TChampDossier : public QWidget {
    Q_OBJECT
public:
    // `titreDialogue`: the folder dialog's title.
    TChampDossier(const QString &titreDialogue, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &dossier);
    void setSaisieAutorisee(bool autorisee);

    QLineEdit *Edition = nullptr;
    QToolButton *Bouton = nullptr;

signals:
    void textChanged(const QString &dossier);
    // A folder was chosen in the dialog.
    void dossierChoisi(const QString &dossier);

private:
    QString titre_;
};
