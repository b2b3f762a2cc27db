// Small helpers of the smartphone tests: file contents made up and read back, an item found
// by its caption, and the screenshots kept under the build folder for people to look at.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTreeWidget>
#include <QWidget>

namespace vistarel::test::appareils {

// Bytes that differ from one position to the next, so that a shifted or cut copy shows.
inline QByteArray Octets(int taille, char graine) {
    QByteArray b(taille, Qt::Uninitialized);
    for (int i = 0; i < taille; ++i)
        b[i] = char(graine + i * 13);
    return b;
}

inline QByteArray Lire(const QString &chemin) {
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// The item of a list view with that caption, or none.
inline QTreeWidgetItem *Element(const QTreeWidget *liste, const QString &legende) {
    for (int i = 0; i < liste->topLevelItemCount(); ++i)
        if (liste->topLevelItem(i)->text(0) == legende)
            return liste->topLevelItem(i);
    return nullptr;
}

inline void Capturer(QWidget *fenetre, const char *nom) {
#ifdef VISTAREL_SCREENSHOT_DIR
    QDir().mkpath(QStringLiteral(VISTAREL_SCREENSHOT_DIR));
    fenetre->grab().save(QStringLiteral(VISTAREL_SCREENSHOT_DIR "/") + QString::fromLatin1(nom));
#else
    (void)fenetre;
    (void)nom;
#endif
}

} // namespace vistarel::test::appareils
