#include "copy/zip_photos.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>

#include <zip.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace vistarel::copie {

namespace {

std::string Systeme(const QString &chemin) {
    return QFile::encodeName(chemin).toStdString();
}

bool Vider(const std::string &chemin, bool dossier) {
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC | (dossier ? O_DIRECTORY : 0));
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

QString TexteErreurZip(zip_error_t *erreur) {
    return QString::fromLocal8Bit(zip_error_strerror(erreur));
}

} // namespace

QStringList NomsEntreesZip(const QStringList &fichiers) {
    QStringList noms;
    QSet<QString> pris;
    for (const QString &fichier : fichiers) {
        const QFileInfo info(fichier);
        QString nom = info.fileName();
        const QString suffixe = info.suffix();
        const QString radical = suffixe.isEmpty() ? nom : nom.left(nom.size() - suffixe.size() - 1);
        for (int i = 2; pris.contains(nom); ++i)
            nom = radical + QLatin1Char('-') + QString::number(i) +
                  (suffixe.isEmpty() ? QString() : QLatin1Char('.') + suffixe);
        pris.insert(nom);
        noms << nom;
    }
    return noms;
}

TTravailZip::TTravailZip(QStringList fichiers, QString archive, QObject *parent)
    : QThread(parent), fichiers_(std::move(fichiers)), archive_(std::move(archive)) {
    qRegisterMetaType<TResultatZip>();
}

TTravailZip::~TTravailZip() {
    Arreter();
    wait();
}

void TTravailZip::run() {
    emit Fin(Executer());
}

TResultatZip TTravailZip::Executer() {
    TResultatZip r;
    r.Archive = archive_;
    const QFileInfo cible(archive_);
    if (archive_.isEmpty() || cible.fileName().isEmpty()) {
        r.Erreur = QStringLiteral("Merci de choisir le fichier Zip à créer.");
        return r;
    }
    if (!QFileInfo(cible.absolutePath()).isDir()) {
        r.Erreur = QStringLiteral("Le répertoire « %1 » n'existe pas.").arg(cible.absolutePath());
        return r;
    }
    if (cible.isDir()) {
        r.Erreur = QStringLiteral("« %1 » est un répertoire.").arg(archive_);
        return r;
    }
    for (const QString &fichier : fichiers_)
        if (cible.exists() && QFileInfo(fichier).exists() &&
            QFileInfo(fichier).canonicalFilePath() == cible.canonicalFilePath()) {
            r.Erreur = QStringLiteral("L'archive ne peut pas remplacer l'un des fichiers à y "
                                      "mettre : « %1 ».")
                           .arg(archive_);
            return r;
        }

    const QString temporaire = cible.absolutePath() + QStringLiteral("/.") + cible.fileName() +
                               QStringLiteral(".vistarel-") +
                               QString::number(QRandomGenerator::global()->generate64(), 36) +
                               QStringLiteral(".tmp");
    int code = 0;
    zip_t *zip = zip_open(Systeme(temporaire).c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!zip) {
        zip_error_t erreur;
        zip_error_init_with_code(&erreur, code);
        r.Erreur = QStringLiteral("L'archive « %1 » n'a pas pu être créée : %2.")
                       .arg(archive_, TexteErreurZip(&erreur));
        zip_error_fini(&erreur);
        return r;
    }
    const QStringList noms = NomsEntreesZip(fichiers_);
    for (qsizetype i = 0; i < fichiers_.size(); ++i) {
        const QString &fichier = fichiers_.at(i);
        // A file that cannot be read now is left out, or it would spoil the whole archive
        // when libzip reads it at the end.
        QFile lecture(fichier);
        if (!QFileInfo(fichier).isFile() || !lecture.open(QIODevice::ReadOnly)) {
            r.Echecs << fichier;
            continue;
        }
        lecture.close();
        zip_source_t *source = zip_source_file(zip, Systeme(fichier).c_str(), 0, -1);
        const QByteArray nom = noms.at(i).toUtf8();
        const zip_int64_t index =
            source ? zip_file_add(zip, nom.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            r.Echecs << fichier;
            continue;
        }
        zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
        r.Ajoutes.insert(fichier, noms.at(i));
    }
    if (r.Ajoutes.isEmpty()) {
        zip_discard(zip);
        QFile::remove(temporaire);
        r.Erreur = QStringLiteral("Aucun des fichiers n'a pu être lu : l'archive n'a pas été "
                                  "créée.");
        r.Ajoutes.clear();
        return r;
    }
    zip_register_progress_callback_with_state(
        zip, 0.005,
        [](zip_t *, double avancement, void *moi) {
            auto *travail = static_cast<TTravailZip *>(moi);
            const int p = int(std::lround(avancement * 100.0));
            if (p != travail->dernierPourcentage_) {
                travail->dernierPourcentage_ = p;
                emit travail->Progression(p);
            }
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        zip,
        [](zip_t *, void *moi) { return static_cast<TTravailZip *>(moi)->arret_.load() ? 1 : 0; },
        nullptr, this);
    if (zip_close(zip) != 0) {
        r.Arrete = arret_.load();
        r.Erreur = r.Arrete ? QStringLiteral("La création de l'archive a été interrompue : aucun "
                                             "fichier Zip n'a été créé.")
                            : QStringLiteral("L'archive « %1 » n'a pas pu être écrite : %2. Aucun "
                                             "fichier Zip n'a été créé.")
                                  .arg(archive_, TexteErreurZip(zip_get_error(zip)));
        zip_discard(zip);
        QFile::remove(temporaire);
        r.Ajoutes.clear();
        return r;
    }
    if (!Vider(Systeme(temporaire), false) ||
        ::rename(Systeme(temporaire).c_str(), Systeme(archive_).c_str()) != 0) {
        const QString raison = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporaire);
        r.Erreur = QStringLiteral("L'archive « %1 » n'a pas pu être écrite : %2. Aucun fichier "
                                  "Zip n'a été créé.")
                       .arg(archive_, raison);
        r.Ajoutes.clear();
        return r;
    }
    Vider(Systeme(cible.absolutePath()), true);
    r.Termine = true;
    return r;
}

} // namespace vistarel::copie
