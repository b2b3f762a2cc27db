// A list box of paths whose drag carries files out of the program as copies, rather than
// the list's own rows.
#pragma once

#include <QListWidget>
#include <QStringList>

#include <functional>

class TSourceGlisserFichiers;

class TListeGlisserFichiers : public QListWidget {
    Q_OBJECT
public:
    explicit TListeGlisserFichiers(QWidget *parent = nullptr);

    // Called on a mouse press while the list is not empty.
    std::function<void()> OnAppui;
    // The files a drag carries; all the rows when unset.
    std::function<QStringList()> FichiersAGlisser;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions actions) override;

private:
    TSourceGlisserFichiers *source_;
};
