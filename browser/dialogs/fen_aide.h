// The help window: the user guide shown in a window of the program (no browser needed), at
// the topic a help button asks for. One window serves every button; the main window closes
// it when the program ends.
#pragma once

#include <QPointer>
#include <QWidget>

class QTextBrowser;

class TFen_Aide : public QWidget {
    Q_OBJECT
public:
    explicit TFen_Aide(QWidget *parent = nullptr);

    // Loads the guide (when another one was shown) and goes to the topic's section.
    void Montrer(const QString &guide, const QString &sujet);

    QTextBrowser *Texte = nullptr;

private:
    QString guide_;
};

// Shows the guide at a topic ("::/Vistarel.html#<section>|outline", or empty for its
// beginning), found beside the program. When the guide is missing, a French message says
// where it was looked for; returns false then.
bool OuvrirAide(QWidget *parent, const QString &sujet = {});
// The same, the guide looked for in the given folders only.
bool OuvrirAideDans(QWidget *parent, const QString &sujet, const QStringList &dossiers);

// The help window, when one was opened (closed and freed with its parent).
TFen_Aide *FenetreAide();
