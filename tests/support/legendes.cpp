/*
 * Checks the captions of a live widget tree by geometry and their contrast by pixels, giving one
 * line of text per problem. LegendesTronquees sends each visible descendant to the check for its
 * type, which compares the room the text needs with the room it has. ContrastesInsuffisants
 * rewrites each text in place, grabs the window with and without it, and takes the ink and
 * background colours from the pixels that differ. Both use the widgets' current sizes, so the
 * layout must be settled before they are called.
 */
#include "tests/support/legendes.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vistarel::test {

namespace {

// "&&" is a literal ampersand and a lone "&" marks a shortcut, so the pairs are set aside before
// the lone ones go: "R&&D &Go" becomes "R&D Go".
QString SansMnemonique(QString texte) {
    texte.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    texte.remove(QLatin1Char('&'));
    texte.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return texte;
}

// The widget's name, or its class and the nearest named widget round it.
QString Nom(const QWidget *w) {
    if (!w->objectName().isEmpty())
        return w->objectName();
    const QWidget *p = w->parentWidget();
    while (p && p->objectName().isEmpty())
        p = p->parentWidget();
    return QString::fromLatin1(w->metaObject()->className()) +
           (p ? QStringLiteral(" dans ") + p->objectName() : QString());
}

QString Ligne(const QWidget *w, const QString &texte, QSize besoin, QSize dispo) {
    return QStringLiteral("%1 « %2 » : il faut %3 x %4, il y a %5 x %6")
        .arg(Nom(w), texte)
        .arg(besoin.width())
        .arg(besoin.height())
        .arg(dispo.width())
        .arg(dispo.height());
}

bool Visible(const QWidget *w, const QWidget *racine) {
    // isVisibleTo asks whether the widget would show if racine did, so racine itself need not be
    // on screen.
    return w->isVisibleTo(racine) && w->width() > 0 && w->height() > 0;
}

QSize TexteSurUneLigne(const QFontMetrics &fm, const QString &texte) {
    int largeur = 0;
    const QStringList lignes = texte.split(QLatin1Char('\n'));
    for (const QString &l : lignes)
        largeur = std::max(largeur, fm.horizontalAdvance(l));
    // The last line needs no spacing after it: with a height of 15 and a line spacing of 17, three
    // lines take 15 + 2 * 17 = 49.
    return {largeur, fm.height() + int(lignes.size() - 1) * fm.lineSpacing()};
}

void VerifierLabel(QLabel *l, QStringList &problemes) {
    const QString texte = l->text();
    // A label that holds a pixmap draws it in place of text.
    if (texte.isEmpty() || !l->pixmap().isNull())
        return;
    const bool riche = l->textFormat() == Qt::RichText ||
                       (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(texte));
    if (l->wordWrap() || riche) {
        // heightForWidth is negative when the label's height does not depend on its width; the
        // size hint then serves.
        int hauteur = l->heightForWidth(l->width());
        if (hauteur < 0)
            hauteur = l->sizeHint().height();
        int largeur = l->wordWrap() ? l->width() : l->sizeHint().width();
        if (l->wordWrap() && !riche) {
            // A word longer than the line is cut, wrapping or not.
            largeur = 0;
            for (const QString &mot : texte.split(QRegularExpression(QStringLiteral("\\s+"))))
                largeur = std::max(largeur, l->fontMetrics().horizontalAdvance(mot));
            // Adds the margins and the frame, to compare with the full width: a longest word of
            // 60, a margin of 2 and a contents rectangle 2 narrower than the label give 60 + 4 + 2
            // = 66.
            largeur += 2 * l->margin() + l->width() - l->contentsRect().width();
        }
        if (hauteur > l->height() || largeur > l->width())
            problemes << Ligne(l, texte, {largeur, hauteur}, l->size());
        return;
    }
    const int marge = l->margin();
    const QRect dispo = l->contentsRect().adjusted(marge, marge, -marge, -marge);
    QSize besoin = TexteSurUneLigne(l->fontMetrics(), texte);
    // A negative indent leaves the choice to Qt and is not counted.
    if (l->indent() > 0)
        besoin.rwidth() += l->indent();
    if (besoin.width() > dispo.width() || besoin.height() > dispo.height())
        problemes << Ligne(l, texte, besoin, dispo.size());
}

void VerifierBouton(QPushButton *b, QStringList &problemes) {
    const QString texte = SansMnemonique(b->text());
    if (texte.trimmed().isEmpty())
        return;
    // Filled by hand because the button's own initStyleOption is protected. The features matter:
    // the style may give a flat, default or menu button a different contents rectangle.
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.icon = b->icon();
    option.iconSize = b->iconSize();
    if (b->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (b->menu())
        option.features |= QStyleOptionButton::HasMenu;
    if (b->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect dispo = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    QSize besoin = TexteSurUneLigne(b->fontMetrics(), texte);
    // The icon takes its room from the same rectangle as the text: one 16 wide adds 20 to the
    // need.
    if (!b->icon().isNull())
        besoin.rwidth() += b->iconSize().width() + 4;
    if (b->menu())
        besoin.rwidth() += b->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, b);
    if (besoin.width() > dispo.width() || besoin.height() > dispo.height())
        problemes << Ligne(b, texte, besoin, dispo.size());
}

// Tool buttons, check boxes and radio buttons draw their text in what their size hint asks.
void VerifierParTailleVoulue(QAbstractButton *b, QStringList &problemes) {
    const QString texte = SansMnemonique(b->text());
    if (texte.trimmed().isEmpty())
        return;
    // An icon-only button shows its text only when it has no icon.
    if (auto *outil = qobject_cast<QToolButton *>(b);
        outil && outil->toolButtonStyle() == Qt::ToolButtonIconOnly && !outil->icon().isNull())
        return;
    // The size hint already counts the indicator and the style's padding, so it is compared with
    // the whole widget and not with a contents rectangle.
    const QSize besoin = b->sizeHint();
    if (besoin.width() > b->width() || besoin.height() > b->height())
        problemes << Ligne(b, texte, besoin, b->size());
}

void VerifierGroupe(QGroupBox *g, QStringList &problemes) {
    const QString texte = SansMnemonique(g->title());
    if (texte.trimmed().isEmpty())
        return;
    QSize besoin = TexteSurUneLigne(g->fontMetrics(), texte);
    // Only the width decides here. A checkable box with a title 80 wide and an indicator of 13
    // needs 80 + 16 + 13 + 6 = 115.
    besoin.rwidth() += 16;
    if (g->isCheckable())
        besoin.rwidth() += g->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6;
    if (besoin.width() > g->width())
        problemes << Ligne(g, texte, besoin, g->size());
}

// How to read and write the text of a widget whose contrast is measured.
struct AccesTexte {
    std::function<QString()> lire;
    std::function<void(const QString &)> ecrire;
};

// The functions keep a bare pointer to the widget, so they must not outlive it. A widget of
// another type gives nullopt and is not measured.
std::optional<AccesTexte> Acces(QWidget *w) {
    if (auto *l = qobject_cast<QLabel *>(w); l && l->pixmap().isNull())
        return AccesTexte{[l] { return l->text(); }, [l](const QString &t) { l->setText(t); }};
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return AccesTexte{[b] { return b->text(); }, [b](const QString &t) { b->setText(t); }};
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return AccesTexte{[g] { return g->title(); }, [g](const QString &t) { g->setTitle(t); }};
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return AccesTexte{[e] { return e->text(); }, [e](const QString &t) { e->setText(t); }};
    // The index is fixed now, so that the text is written back to the entry it was read from. An
    // editable combo box is left out, its line edit being a child widget that is visited on its
    // own.
    if (auto *c = qobject_cast<QComboBox *>(w); c && !c->isEditable() && c->currentIndex() >= 0) {
        const int i = c->currentIndex();
        return AccesTexte{[c, i] { return c->itemText(i); },
                          [c, i](const QString &t) { c->setItemText(i, t); }};
    }
    return std::nullopt;
}

// Gives the title's rectangle in the group box's own coordinates. It depends on the current title,
// so it must be called while the text to be measured is set.
QRect ZoneTitre(QGroupBox *g) {
    QStyleOptionGroupBox option;
    option.initFrom(g);
    option.text = g->title();
    option.lineWidth = 1;
    option.textAlignment = g->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    if (g->isCheckable())
        option.subControls |= QStyle::SC_GroupBoxCheckBox;
    if (g->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, g);
}

// Each channel is made linear before it is weighted; the weights add up to 1, so black gives 0 and
// white 1.
double Luminance(QRgb c) {
    const auto canal = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
}

QRgb LaPlusFrequente(const QHash<QRgb, int> &comptes) {
    QRgb meilleure = 0;
    // Starting below zero lets the first entry win; an empty table gives 0, which is black.
    int n = -1;
    for (auto it = comptes.cbegin(); it != comptes.cend(); ++it)
        if (it.value() > n) {
            n = it.value();
            meilleure = it.key();
        }
    return meilleure;
}

} // namespace

double RatioContraste(QRgb a, QRgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter: black and
    // white give 1.05 / 0.05 = 21, two equal colours 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QStringList LegendesTronquees(QWidget *racine) {
    QStringList problemes;
    for (QWidget *w : racine->findChildren<QWidget *>()) {
        if (!Visible(w, racine))
            continue;
        // QPushButton is tried before QAbstractButton, its base class, which would otherwise take
        // push buttons too.
        if (auto *l = qobject_cast<QLabel *>(w))
            VerifierLabel(l, problemes);
        else if (auto *b = qobject_cast<QPushButton *>(w))
            VerifierBouton(b, problemes);
        else if (auto *a = qobject_cast<QAbstractButton *>(w))
            VerifierParTailleVoulue(a, problemes);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            VerifierGroupe(g, problemes);
    }
    return problemes;
}

QStringList ContrastesInsuffisants(QWidget *racine, double minimum) {
    QStringList problemes;
    QWidget *fenetre = racine->window();
    // Full blocks fill their cell: their pixels carry the text's own colour, unblended.
    const QString blocs = QStringLiteral("\u2588\u2588\u2588");
    for (QWidget *w : racine->findChildren<QWidget *>()) {
        if (!Visible(w, racine) || !w->isEnabled())
            continue;
        const auto acces = Acces(w);
        if (!acces)
            continue;
        const QString texte = acces->lire();
        if (texte.trimmed().isEmpty())
            continue;
        // zone is in the window's coordinates, for the grab; mesure is in the widget's, which are
        // those of the grabbed picture.
        const QRect zone(w->mapTo(fenetre, QPoint(0, 0)), w->size());
        QImage avec, sans;
        QRect mesure(QPoint(0, 0), w->size());
        {
            // Keeps slots connected to this widget from reacting to the test texts. The original
            // text is put back inside the same scope, so that change is silent too.
            const QSignalBlocker bloque(w);
            acces->ecrire(blocs);
            if (auto *g = qobject_cast<QGroupBox *>(w))
                mesure = ZoneTitre(g); // a new title moves the frame: only the title counts
            // The whole window is grabbed, not the widget alone, so that what its parents paint
            // behind the text is in the picture.
            avec = fenetre->grab(zone).toImage().convertToFormat(QImage::Format_RGB32);
            acces->ecrire(QString());
            sans = fenetre->grab(zone).toImage().convertToFormat(QImage::Format_RGB32);
            acces->ecrire(texte);
        }
        if (avec.size() != sans.size())
            continue;

        // The title's rectangle may reach past the picture, where pixel() has nothing to read.
        mesure = mesure.intersected(avec.rect());
        QHash<QRgb, int> couleursTexte;
        // A pixel that differs between the two pictures was painted by the blocks. The most
        // frequent colour among them is taken as the ink, which leaves out the rarer blended
        // edges. The mask drops the alpha byte.
        for (int y = mesure.top(); y <= mesure.bottom(); ++y)
            for (int x = mesure.left(); x <= mesure.right(); ++x)
                if (avec.pixel(x, y) != sans.pixel(x, y))
                    ++couleursTexte[avec.pixel(x, y) & 0xffffff];
        if (couleursTexte.isEmpty())
            continue;
        const QRgb encre = LaPlusFrequente(couleursTexte);
        // The background is read from the picture without text, only at the places the ink
        // covered, so a border or an icon elsewhere in the widget does not count.
        QHash<QRgb, int> fonds;
        for (int y = mesure.top(); y <= mesure.bottom(); ++y)
            for (int x = mesure.left(); x <= mesure.right(); ++x)
                if ((avec.pixel(x, y) & 0xffffff) == encre && avec.pixel(x, y) != sans.pixel(x, y))
                    ++fonds[sans.pixel(x, y) & 0xffffff];
        const QRgb fond = LaPlusFrequente(fonds);
        const double ratio = RatioContraste(encre, fond);
        // Grey #777777 on white has a luminance of about 0.184, so 1.05 / 0.234 gives 4.48, which
        // is reported under the default minimum of 4.5.
        if (ratio < minimum)
            problemes << QStringLiteral("%1 « %2 » : %3 sur %4, contraste %5")
                             .arg(Nom(w), SansMnemonique(texte), QColor(encre).name(),
                                  QColor(fond).name())
                             .arg(ratio, 0, 'f', 2);
    }
    return problemes;
}

QString EnregistrerCapture(QWidget *fenetre, const QString &nom) {
    const QString dossier = QStringLiteral(VISTAREL_BUILD_DIR "/screenshots");
    QDir().mkpath(dossier);
    const QString chemin = dossier + QLatin1Char('/') + nom + QStringLiteral(".png");
    // The ".png" suffix picks the format, and a capture of the same name is overwritten.
    return fenetre->grab().save(chemin) ? chemin : QString();
}

} // namespace vistarel::test
