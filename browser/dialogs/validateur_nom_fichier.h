// What a new file name may hold in the rename window. Typed or pasted, a character is taken
// when it is in the rename set (letters without accents, digits, blank, & + - . @ [ ] ^ _ `
// and à è é ê î ï ô ö ù û) or was already in the name being renamed; "/" and "\" never. The
// name is acceptable when it is not empty and not "." or "..".
#pragma once

#include <QSet>
#include <QValidator>

class TValidateurNomFichier : public QValidator {
    Q_OBJECT
public:
    explicit TValidateurNomFichier(QObject *parent = nullptr);

    // The name the window opened with: its characters stay allowed, so editing a name that
    // holds "(" or "ç" is possible.
    void setNomDeDepart(const QString &nom);

    State validate(QString &texte, int &position) const override;

    static bool CaractereAutorise(QChar c);
    static bool NomAcceptable(const QString &nom);

private:
    QSet<QChar> dejaPresents_;
};
