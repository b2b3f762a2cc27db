// A task dialog: a caption, a bold title, a text, optional radio choices, command links that
// answer it, an optional icon and an optional footer the user unfolds. The answer is the index
// of the link clicked, or -1 when the dialog was closed without one.
#pragma once

#include <QDialog>
#include <QList>
#include <QMessageBox>

class QLabel;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

struct TLienTache {
    QString titre; // also the link's object name, so that tests and scripts can find it
    QString note;
};

class TDialogueTache : public QDialog {
    Q_OBJECT
public:
    TDialogueTache(const QString &nomObjet, const QString &legende, const QString &titre,
                   const QString &texte, QWidget *parent = nullptr);

    void setIcone(QMessageBox::Icon icone);
    QRadioButton *AjouterChoix(const QString &nomObjet, const QString &texte);
    void AjouterLiens(const QList<TLienTache> &liens);
    // The footer starts folded: only its title shows, its text appears on a click.
    void setPied(const QString &titre, const QString &texte);

    int Demander();

    QToolButton *BoutonPied = nullptr;
    QLabel *TextePied = nullptr;

private:
    QVBoxLayout *colonne_;
    QVBoxLayout *colonneTexte_;
    QLabel *icone_;
    int reponse_ = -1;
};
