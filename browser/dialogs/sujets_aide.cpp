/*
 * Builds the help addresses from the section titles of the guide. Sujet() adds the common prefix
 * and suffix, the named functions serve windows with their own help button, and TousLesSujets()
 * gathers those with the remaining sections. A title is used as an anchor, so its number, accents,
 * blanks and final colon must match the guide exactly.
 */
#include "browser/dialogs/sujets_aide.h"

namespace vistarel::aide {

namespace {

// The titles hold accented letters, hence the UTF-8 decoding. "6.2.Recadrage manuel :" becomes
// "::/Vistarel.html#6.2.Recadrage manuel :|outline".
QString Sujet(const char *section) {
    return QStringLiteral("::/Vistarel.html#") + QString::fromUtf8(section) +
           QStringLiteral("|outline");
}

} // namespace

QString SujetGeneral() {
    return Sujet("1.Ce qu'il vous permet de faire :");
}
QString SujetVisionneuse() {
    return Sujet("5.Visualisation des photos :");
}
QString SujetRecadrage() {
    return Sujet("6.1.Recadrage et redimensionnement :");
}
QString SujetRecadrageManuel() {
    return Sujet("6.2.Recadrage manuel :");
}
QString SujetInjectionGPS() {
    return Sujet("6.3.Injection GPS :");
}
QString SujetFichiersTraces() {
    return Sujet("6.3.1.Fichiers de traces GPS :");
}

// Gives 20 topics, 6 from the functions above and 14 listed here. A new topic function must be
// added by hand to be included.
QStringList TousLesSujets() {
    QStringList sujets{SujetGeneral(),         SujetVisionneuse(),  SujetRecadrage(),
                       SujetRecadrageManuel(), SujetInjectionGPS(), SujetFichiersTraces()};
    // The sections of the windows without a help button of their own, reached from the
    // guide's contents.
    for (const char *section : {
             "2.Pages de vignettes et photos marquées :",
             "4.1.Copie avancée :",
             "4.2.Copie simple :",
             "4.3.Vérification de la copie :",
             "4.4.Copie avec numérotation :",
             "4.5.Suppression des photos :",
             "4.6.Mélanger et copier :",
             "4.7.Archives Zip :",
             "4.8.Smartphones et appareils photo :",
             "4.9.Transfert vers PhotoBox :",
             "6.4.Tagger les photos :",
             "6.5.Patchwork :",
             "6.6.Extraire des photos d'une vidéo :",
             "7.Planches contact et impression :",
         })
        sujets << Sujet(section);
    return sujets;
}

} // namespace vistarel::aide
