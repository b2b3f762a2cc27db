/*
 * Shows as much of a path as the label's present width allows. setFileName stores the whole path
 * and shows a first cut; paintEvent cuts again from the stored path, so a resize needs no code of
 * its own.
 */
#include "browser/thumbnails/file_name_label.h"

#include <QFontMetrics>

TFileNameLabel::TFileNameLabel(QWidget *parent) : QLabel(parent) {
    // The width belongs to the layout, not to the path.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
}

void TFileNameLabel::setFileName(const QString &chemin) {
    if (chemin == FLabelText)
        return;
    FLabelText = chemin;
    setToolTip(chemin);
    setText(CheminRaccourci(chemin, fontMetrics(), width() - 2));
}

QString TFileNameLabel::CheminRaccourci(const QString &chemin, const QFontMetrics &mesure,
                                        int largeur) {
    if (mesure.horizontalAdvance(chemin) <= largeur)
        return chemin;
    const QChar sep = QLatin1Char('/');
    const QStringList parties = chemin.split(sep);
    if (parties.size() >= 3) {
        // parties[0] is the root ("" for "/home/..."); the last one the file name.
        const QString debut = parties.first() + sep + QStringLiteral("...");
        // For "/home/a/b/c.jpg" the tries are "/.../a/b/c.jpg", "/.../b/c.jpg", then "/.../c.jpg".
        for (qsizetype retires = 1; retires <= parties.size() - 2; ++retires) {
            const QString essai = debut + sep + parties.mid(1 + retires).join(sep);
            if (mesure.horizontalAdvance(essai) <= largeur)
                return essai;
        }
    }
    return mesure.elidedText(chemin, Qt::ElideMiddle, std::max(largeur, 0));
}

void TFileNameLabel::paintEvent(QPaintEvent *event) {
    const QString court = CheminRaccourci(FLabelText, fontMetrics(), width() - 2);
    // setText asks for another paint; called only on a change, it lets that paint find nothing
    // left to do.
    if (court != text())
        setText(court);
    QLabel::paintEvent(event);
}
