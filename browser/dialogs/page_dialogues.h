// The generic question window: a text and up to three worded buttons answering yes, no and
// cancel (ReponseModale::Oui, Non, Annuler). A button without a caption is hidden.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TPageDialogues : public QDialog {
    Q_OBJECT
public:
    explicit TPageDialogues(QWidget *parent = nullptr);

    void setTexte(const QString &texte);
    void setBouton1(const QString &legende);
    void setBouton2(const QString &legende);
    void setBouton3(const QString &legende);

    // Shows the window modally: Oui (button 1), Non (button 2), Annuler (button 3, Escape or
    // the close box).
    int ShowModal() { return exec(); }

    QLabel *Image;
    QLabel *_Texte;
    QPushButton *Bt1;
    QPushButton *Bt2;
    QPushButton *Bt3;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Every button as wide as the widest caption + 20; the window 4 times that + 40 wide, at
    // least 300; the visible buttons right-aligned 10 pixels apart, in the order 1, 2, 3.
    void AjusterBoutons();
    void resizeEvent(QResizeEvent *event) override;
    void PlacerBoutons();

    int largeurBouton_ = 0;
};
