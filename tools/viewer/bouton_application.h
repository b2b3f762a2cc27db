// A square button showing an outside editor's icon; a click on the icon raises
// OnApplicationClick with the button and the editor's path. The icon comes from the
// program's desktop entry or the icon theme; Affinity Photo 2 shows "AffinityV2.png" from the
// program folder.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QString>

#include <functional>

class QLabel;

class TBoutonApplication : public QFrame {
    Q_OBJECT
public:
    using TOnApplicationClick = std::function<void(TBoutonApplication *, const QString &)>;

    explicit TBoutonApplication(QWidget *parent = nullptr);

    QString Application() const { return FApplication; }
    // Empty hides the icon; any other path shows the editor's icon when one is found.
    void setApplication(const QString &chemin);
    bool IconeVisible() const;

    TOnApplicationClick OnApplicationClick;
    QLabel *FImage = nullptr;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void Enfoncer(bool enfonce);

    QString FApplication;
};

// The icon of an installed program: the Icon of the desktop entry whose Exec runs that
// program (in the XDG application folders), else the theme icon named after the program,
// else the theme's generic program icon. Null when none is found.
QIcon IconeProgramme(const QString &cheminProgramme);
