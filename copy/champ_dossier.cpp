/*
 * Keeps the path in one place, the line edit: typing, setText and the folder dialog all end there.
 * textChanged thus follows every change of the text, whatever its origin, while dossierChoisi
 * follows a choice in the dialog alone.
 */
#include "copy/champ_dossier.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

TChampDossier::TChampDossier(const QString &titreDialogue, QWidget *parent)
    : QWidget(parent), titre_(titreDialogue) {
    auto *ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(0, 0, 0, 0);
    Edition = new QLineEdit(this);
    Edition->setObjectName(QStringLiteral("Edition"));
    Edition->setMinimumWidth(320);
    Bouton = new QToolButton(this);
    Bouton->setObjectName(QStringLiteral("Parcourir"));
    Bouton->setText(QStringLiteral("..."));
    Bouton->setToolTip(titreDialogue);
    ligne->addWidget(Edition, 1);
    ligne->addWidget(Bouton);
    connect(Edition, &QLineEdit::textChanged, this, &TChampDossier::textChanged);
    connect(Bouton, &QToolButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, titre_, Edition->text());
        if (d.isEmpty())
            return;
        // The picked path is stored with a slash at its end: "/photos" becomes "/photos/" and the
        // root "/" stays as it is. A changed text sends textChanged first, then dossierChoisi.
        Edition->setText(d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'));
        emit dossierChoisi(Edition->text());
    });
}

QString TChampDossier::text() const {
    return Edition->text().trimmed();
}

void TChampDossier::setText(const QString &dossier) {
    Edition->setText(dossier);
}

void TChampDossier::setSaisieAutorisee(bool autorisee) {
    Edition->setReadOnly(!autorisee);
}
