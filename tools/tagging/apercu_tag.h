// The tagging window's preview: the photo fitted into the view with the overlay drawn where
// and as it will be stamped.
#pragma once

#include "tools/tagging/tag_photos.h"

#include <QWidget>

class TApercuTag : public QWidget {
    Q_OBJECT
public:
    explicit TApercuTag(QWidget *parent = nullptr);
    // The photo as shown (possibly reduced) and its full upright size.
    void DefinirPhoto(const QImage &photo, QSize tailleReelle);
    void DefinirOptions(const vistarel::tag::TOptions &options);
    bool APhoto() const { return !photo_.isNull(); }
    // The full upright size of the photo shown (empty without one).
    QSize TaillePhoto() const { return photo_.isNull() ? QSize() : taille_; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage photo_;
    QSize taille_;
    vistarel::tag::TOptions options_;
};
