// The EXIF window: every Exif field of one photo in French, on a page of the standard
// directories and a page of the maker note (described through "MakerNotes.ini"), with the
// Exif thumbnail beside them; either page can be copied to the clipboard as text.
// The viewer creates it, sets the photo with setFichierImage() and shows it with exec().
#pragma once

#include "tools/exif_window/lignes_exif.h"
#include "tools/exif_window/maker_notes_ini.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace orvex {
class TExifData;
}
namespace vistarel::platform {
class FormStorage;
}

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

class TFen_Exifs : public QDialog {
    Q_OBJECT
public:
    // With a storage, the stored column widths and button position are restored now and
    // saved when the window closes. "MakerNotes.ini" is read from `repertoireAppli` (the
    // program folder when empty), written there first from the resources when missing.
    explicit TFen_Exifs(QWidget *parent = nullptr,
                        vistarel::platform::FormStorage *stockage = nullptr,
                        const QString &repertoireAppli = QString());
    ~TFen_Exifs() override;

    // Loads the photo's Exif data and fills both pages. Never throws: a file the data
    // object rejects shows its load state instead.
    void setFichierImage(const QString &chemin);
    const QString &FichierImage() const { return FFichierImage; }

    // The rows of each page as shown.
    const vistarel::tools::LignesExif &LignesStandard() const { return lignesStandard_; }
    const vistarel::tools::LignesExif &LignesProprietaire() const { return lignesProprietaire_; }
    // What the copy button puts on the clipboard for the page shown.
    QString TexteACopier() const;

    void RestaurerReglages(const vistarel::platform::FormStorage &stockage);
    void EnregistrerReglages(vistarel::platform::FormStorage &stockage) const;

    QTabWidget *PageControl1;
    QTreeWidget *Lv_Standard;
    QTreeWidget *Lv_Proprietaire;
    QLabel *Label1;
    QLabel *ImageTh;
    QPushButton *Bt_CopierClipBoard;
    QPushButton *Bt_Fermer;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void PageControl1Change(int index);
    void Bt_CopierClipBoardClick();
    void Remplir(QTreeWidget *liste, const vistarel::tools::LignesExif &lignes);
    void AjusterColonnes();
    void Disposer();
    void MajBoutonCopier();

    QString FFichierImage;
    std::unique_ptr<orvex::TExifData> ExifData;
    vistarel::tools::MakerNotesIni FMakerNoteValueMap;
    vistarel::tools::LignesExif lignesStandard_;
    vistarel::tools::LignesExif lignesProprietaire_;
    bool aExif_ = false;
    bool aMakerNote_ = false;
    vistarel::platform::FormStorage *stockage_ = nullptr;
};
