// Which outside tools the main window can count on, and the extension lists it derives from
// its preferences.
#include "browser/main_window/fen_visu_apercus.h"

#include "app/utilitaires.h"

#include <QPlainTextEdit>

void TFen_VisuApercus::EvaluerOutils() {
    ExifsMAJPossible = !CheminJHead.isEmpty() && !CheminJpegTran.isEmpty();
    ExifToolDisponible = !CheminExifTool.isEmpty();
}

void TFen_VisuApercus::ReconstruireExtensions() {
    const auto lignes = [](const QPlainTextEdit *memo) {
        QStringList resultat;
        for (const QString &ligne : memo->toPlainText().split(QLatin1Char('\n')))
            if (!ligne.trimmed().isEmpty())
                resultat << ligne.trimmed();
        return resultat;
    };
    QStringList photos = lignes(TypePhotosAAfficher);
    const QStringList videos = lignes(TypeVideosAAfficher);
    // "JPG" always leads the photo types.
    if (!photos.contains(QStringLiteral("JPG"), Qt::CaseInsensitive)) {
        photos.prepend(QStringLiteral("JPG"));
        TypePhotosAAfficher->setPlainText(photos.join(QLatin1Char('\n')));
    }
    ExtensionsPhotos = photos;
    ExtensionsVideos = videos;
    TypeFichiersAAfficher = photos + videos;
}
