/*
 * Filters a file name in two stages: single characters against a fixed set plus those of the
 * starting name, then the whole name. NomAcceptable() does not check the character set, so callers
 * using it alone rely on validate() for that.
 */
#include "browser/dialogs/validateur_nom_fichier.h"

TValidateurNomFichier::TValidateurNomFichier(QObject *parent) : QValidator(parent) {}

// Replaces the previous name's characters. Separators are left out, so a starting name cannot make
// them typable.
void TValidateurNomFichier::setNomDeDepart(const QString &nom) {
    dejaPresents_.clear();
    for (const QChar c : nom)
        if (c != QLatin1Char('/') && c != QLatin1Char('\\'))
            dejaPresents_.insert(c);
}

bool TValidateurNomFichier::CaractereAutorise(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9'))
        return true;
    static const QString autres = QStringLiteral(" &+-.@[]^_`àèéêîïôöùû");
    return autres.contains(c);
}

bool TValidateurNomFichier::NomAcceptable(const QString &nom) {
    return !nom.isEmpty() && nom != QLatin1String(".") && nom != QLatin1String("..") &&
           !nom.contains(QLatin1Char('/')) && !nom.contains(QLatin1Char('\\'));
}

// Invalid makes the line edit refuse the change, while Intermediate lets an empty field or a lone
// "." stand as a step towards a longer name.
QValidator::State TValidateurNomFichier::validate(QString &texte, int &) const {
    for (const QChar c : texte)
        if (!CaractereAutorise(c) && !dejaPresents_.contains(c))
            return Invalid;
    return NomAcceptable(texte) ? Acceptable : Intermediate;
}
