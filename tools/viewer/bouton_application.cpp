/*
 * Finds an icon for an editor's path by reading desktop entries and falling back to the theme,
 * then draws it on a small push button. setApplication stores the path, runs the lookup and puts
 * the result in FImage, a child label that stays hidden when no icon was found. Clicks are raised
 * from the event filter on that label, so a button without an icon raises none. Enfoncer gives the
 * pressed or raised look for the mouse events of both the label and the frame.
 */
#include "tools/viewer/bouton_application.h"

#include "app/chargeur_images_lecteurs.h"
#include "app/utilitaires.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

namespace {

// The program a desktop entry's Exec line starts (its first word, quotes removed).
QString ProgrammeExec(const QString &exec) {
    // A quoted program may hold blanks: "/opt/My App/run" %f gives /opt/My App/run, and a missing
    // closing quote takes the rest of the line. Unquoted, gimp %U gives gimp.
    QString e = exec.trimmed();
    if (e.startsWith(QLatin1Char('"'))) {
        const int fin = int(e.indexOf(QLatin1Char('"'), 1));
        return fin > 0 ? e.mid(1, fin - 1) : e.mid(1);
    }
    const int blanc = int(e.indexOf(QLatin1Char(' ')));
    return blanc > 0 ? e.left(blanc) : e;
}

// The Exec and Icon values of a desktop entry's main group.
bool LireEntree(const QString &fichier, QString &exec, QString &icone) {
    QFile f(fichier);
    // Entries above 1,048,576 bytes are skipped unread. A false return can still leave icone
    // filled, so the caller passes fresh strings for each entry.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text) || f.size() > (1 << 20))
        return false;
    QTextStream flux(&f);
    bool groupe = false;
    while (!flux.atEnd()) {
        const QString ligne = flux.readLine().trimmed();
        if (ligne.startsWith(QLatin1Char('['))) {
            // Groups such as [Desktop Action ...] can carry their own Exec and Icon, which must
            // not replace the main ones.
            groupe = ligne == QStringLiteral("[Desktop Entry]");
            continue;
        }
        if (!groupe)
            continue;
        if (ligne.startsWith(QStringLiteral("Exec=")))
            exec = ligne.mid(5);
        else if (ligne.startsWith(QStringLiteral("Icon=")))
            icone = ligne.mid(5);
    }
    return !exec.isEmpty();
}

QIcon IconeNommee(const QString &nom) {
    if (nom.isEmpty())
        return {};
    // A QIcon built from a missing file is not null, so the file is tested first; a null icon lets
    // the search go on.
    if (QFileInfo(nom).isAbsolute())
        return QFileInfo::exists(nom) ? QIcon(nom) : QIcon();
    return QIcon::fromTheme(nom);
}

} // namespace

QIcon IconeProgramme(const QString &cheminProgramme) {
    const QFileInfo programme(cheminProgramme);
    const QString nom = programme.fileName();
    const QStringList dossiers =
        QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString &dossier : dossiers) {
        QDirIterator it(dossier, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QString exec, icone;
            if (!LireEntree(it.next(), exec, icone))
                continue;
            const QString lance = ProgrammeExec(exec);
            // Compared as plain text: for /usr/bin/gimp, both "/usr/bin/gimp %U" and "gimp %U"
            // match, but "/opt/gimp %U" does not.
            if (lance == cheminProgramme || (!lance.contains(QLatin1Char('/')) && lance == nom)) {
                const QIcon i = IconeNommee(icone);
                if (!i.isNull())
                    return i;
            }
        }
    }
    const QIcon theme = IconeNommee(programme.completeBaseName().toLower());
    return theme.isNull() ? QIcon::fromTheme(QStringLiteral("application-x-executable")) : theme;
}

TBoutonApplication::TBoutonApplication(QWidget *parent) : QFrame(parent) {
    // 36 leaves 3 pixels around the 30-pixel label; moved to 4 when pressed, the label ends at 34,
    // just inside the 2-pixel frame.
    setFixedSize(36, 36);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    FImage = new QLabel(this);
    FImage->setGeometry(3, 3, 30, 30);
    FImage->setScaledContents(false);
    FImage->setAlignment(Qt::AlignCenter);
    FImage->installEventFilter(this);
    FImage->hide();
}

bool TBoutonApplication::IconeVisible() const {
    return !FImage->isHidden();
}

void TBoutonApplication::setApplication(const QString &chemin) {
    FApplication = chemin;
    FImage->clear();
    FImage->hide();
    if (chemin.isEmpty())
        return;
    QPixmap image;
    if (chemin.contains(QStringLiteral("AffinityPhoto2"))) {
        QImage png;
        if (vistarel::images::ChargerImage(RepertoireAppli + QStringLiteral("AffinityV2.png"), png,
                                           nullptr))
            image = QPixmap::fromImage(png);
    } else {
        const QIcon icone = IconeProgramme(chemin);
        if (!icone.isNull())
            image = icone.pixmap(30, 30);
    }
    if (image.isNull())
        return;
    FImage->setPixmap(image.scaled(30, 30, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    FImage->show();
}

void TBoutonApplication::Enfoncer(bool enfonce) {
    setFrameShadow(enfonce ? QFrame::Sunken : QFrame::Raised);
    FImage->move(enfonce ? 4 : 3, enfonce ? 4 : 3);
    QPalette p = palette();
    // Releasing goes back to the parent's palette, since the button's own one holds the pressed
    // grey by then.
    if (enfonce)
        p.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    else
        p = parentWidget() ? parentWidget()->palette() : QPalette();
    setPalette(p);
}

bool TBoutonApplication::eventFilter(QObject *objet, QEvent *event) {
    if (objet == FImage) {
        if (event->type() == QEvent::MouseButtonPress) {
            Enfoncer(true);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The button comes up before the callback runs, and the release is consumed here, so
            // mouseReleaseEvent does not run for it. A release dragged off the label raises no
            // click.
            Enfoncer(false);
            auto *souris = static_cast<QMouseEvent *>(event);
            if (souris->button() == Qt::LeftButton &&
                FImage->rect().contains(souris->position().toPoint()) && OnApplicationClick)
                OnApplicationClick(this, FApplication);
            return true;
        }
    }
    return QFrame::eventFilter(objet, event);
}

void TBoutonApplication::mousePressEvent(QMouseEvent *event) {
    Enfoncer(true);
    QFrame::mousePressEvent(event);
}

void TBoutonApplication::mouseReleaseEvent(QMouseEvent *event) {
    Enfoncer(false);
    QFrame::mouseReleaseEvent(event);
}
