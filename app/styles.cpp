/*
 * Switches the whole application between two looks. AppliquerStyle compares the name with two
 * constants, then installs a base style, a palette and a style sheet in that order, and records
 * the name in a static string that StyleApplique reads back. Both looks are built on Fusion and
 * differ by their palette and sheet.
 */
#include "app/styles.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

// These names are shown in the list and also serve as keys. The comparison is exact, so "onyx
// blue" would be treated as unknown.
const QString kSysteme = QStringLiteral("Windows");
const QString kOnyxBlue = QStringLiteral("Onyx Blue");

QPalette PaletteOnyxBlue() {
    const QColor onyx(0x23, 0x27, 0x2e);
    const QColor onyxClair(0x2e, 0x34, 0x3d);
    const QColor texte(0xe6, 0xe9, 0xee);
    const QColor bleu(0x2f, 0x7f, 0xd1);
    QPalette palette;
    palette.setColor(QPalette::Window, onyx);
    palette.setColor(QPalette::WindowText, texte);
    palette.setColor(QPalette::Base, QColor(0x1a, 0x1d, 0x22));
    palette.setColor(QPalette::AlternateBase, onyxClair);
    palette.setColor(QPalette::ToolTipBase, onyxClair);
    palette.setColor(QPalette::ToolTipText, texte);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8a, 0x93, 0xa0));
    palette.setColor(QPalette::Text, texte);
    palette.setColor(QPalette::Button, onyxClair);
    palette.setColor(QPalette::ButtonText, texte);
    palette.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x5b));
    palette.setColor(QPalette::Link, QColor(0x5a, 0xa8, 0xf0));
    palette.setColor(QPalette::Highlight, bleu);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group fills all the groups, so the disabled greys must be set after the
    // colours above or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x6c, 0x74, 0x80));
    return palette;
}

// The avertissement selectors match a dynamic property set on the widget. The :disabled rule is
// needed because the red would otherwise stay on a disabled button.
const char *kFeuilleOnyxBlue = R"(
QToolTip { border: 1px solid #2f7fd1; padding: 3px; }
QPushButton, QToolButton {
    border: 1px solid #3b4452; border-radius: 3px; padding: 4px 10px;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #353c47, stop:1 #2b313a);
}
/* The choosers' small tool buttons (back, parent folder, views) keep room for their icon. */
QFileDialog QToolButton { padding: 1px; }
QPushButton:hover, QToolButton:hover { border-color: #2f7fd1; }
QPushButton:pressed, QToolButton:pressed, QToolButton:checked { background: #2f7fd1; }
QPushButton:default { border-color: #2f7fd1; }
QTabBar::tab { padding: 5px 12px; background: #2b313a; border: 1px solid #3b4452; }
QTabBar::tab:selected { background: #2f7fd1; color: white; }
QProgressBar { border: 1px solid #3b4452; border-radius: 3px; text-align: center; }
QProgressBar::chunk { background: #2f7fd1; }
QPushButton[avertissement="true"] { color: #ff8a80; }
QPushButton[avertissement="true"]:disabled { color: #6c7480; }
QLabel[avertissement="true"] { color: #ff8a80; }
)";

// The system look has no style sheet but its warning buttons' red.
const char *kFeuilleSysteme = R"(
QPushButton[avertissement="true"] { color: #b00020; }
QPushButton[avertissement="true"]:disabled { color: #a0a0a0; }
QLabel[avertissement="true"] { color: #b00020; }
)";

// Returns a reference so that AppliquerStyle can assign through it. The string is created on first
// use and stays empty until a style has been applied.
QString &StyleCourant() {
    static QString nom;
    return nom;
}

} // namespace

QString StyleApplique() {
    return StyleCourant();
}

QStringList StylesDisponibles() {
    return {kSysteme, kOnyxBlue};
}

bool AppliquerStyle(const QString &nom) {
    // The cast gives null without an application, or with a QCoreApplication that has no widgets.
    // This case returns false silently, as a message box needs a QApplication too.
    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!application)
        return false;
    // The old sheet goes first and the new one comes last: a sheet polishes each widget with
    // the palette it finds, so a sheet set before the palette would keep the previous style's
    // text colours on the new style's backgrounds (light text on light buttons).
    if (nom == kOnyxBlue) {
        application->setStyleSheet(QString());
        // The application takes ownership of the new style object, so it is not deleted here.
        application->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        application->setPalette(PaletteOnyxBlue());
        application->setStyleSheet(QString::fromLatin1(kFeuilleOnyxBlue));
        StyleCourant() = nom;
        return true;
    }
    if (nom == kSysteme) {
        application->setStyleSheet(QString());
        application->setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Must follow setStyle: the palette is read from the style just installed.
        application->setPalette(application->style()->standardPalette());
        application->setStyleSheet(QString::fromLatin1(kFeuilleSysteme));
        StyleCourant() = nom;
        return true;
    }
    // Reached before anything was changed, so the look and the recorded name both stay as they
    // were.
    QMessageBox::warning(nullptr, QStringLiteral("Vistarel"),
                         QStringLiteral("Le style « %1 » est introuvable.").arg(nom));
    return false;
}
