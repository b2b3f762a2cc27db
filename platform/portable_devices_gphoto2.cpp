/*
 * Reaches phones and cameras through libgphoto2. The manager detects the devices and adds the
 * ports the caller asked for; its open() finds the driver for the model and passes it to a new
 * session, which connects and owns its camera, port list and context. Listing and reading calls
 * put an Operation on the stack, which lends the caller's cancel check and progress to the
 * library's callbacks until the call ends. Negative result codes become French text in
 * GPhoto2ErrorText.
 */
#include "platform/portable_devices_gphoto2.h"
#include "platform/file_names.h"

#include <gphoto2/gphoto2.h>

#include <QHash>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace vistarel::platform {

namespace {

QString Texte(const char *s) {
    return s ? QString::fromUtf8(s) : QString();
}

// Names of files, folders and ports cross to libgphoto2 as bytes: a camera's are UTF-8, those
// of a folder shown as a camera ("disk:" port) are the disk's own, which need not be.
QString Nom(const char *s) {
    return s ? PathFromBytes(s) : QString();
}
// The bytes must outlive the call that uses their constData(): a temporary in an argument list
// lasts until that call returns.
QByteArray Octets(const QString &nom) {
    return PathBytes(nom);
}

// The root already ends in a slash: "/" and "DCIM" give "/DCIM", then "/DCIM" and "a.jpg" give
// "/DCIM/a.jpg".
QString Joindre(const QString &dossier, const QString &nom) {
    return dossier.endsWith(QLatin1Char('/')) ? dossier + nom : dossier + QLatin1Char('/') + nom;
}

// Owns a CameraList for one call.
class Liste {
public:
    Liste() { gp_list_new(&liste_); }
    ~Liste() {
        if (liste_)
            gp_list_free(liste_);
    }
    // A copy would free the same list twice.
    Liste(const Liste &) = delete;
    Liste &operator=(const Liste &) = delete;
    CameraList *get() const { return liste_; }
    // The strings read here belong to the list, so they are copied out; a null value becomes an
    // empty string. After a detection the name is the model and the value is the port.
    QList<std::pair<QString, QString>> entrees() const {
        QList<std::pair<QString, QString>> r;
        const int n = liste_ ? gp_list_count(liste_) : 0;
        for (int i = 0; i < n; ++i) {
            const char *nom = nullptr;
            const char *valeur = nullptr;
            gp_list_get_name(liste_, i, &nom);
            gp_list_get_value(liste_, i, &valeur);
            r.append({Nom(nom), Nom(valeur)});
        }
        return r;
    }

private:
    CameraList *liste_ = nullptr;
};

class GPhoto2Session final : public PortableDeviceSession {
public:
    // The callbacks receive `this`, so a session must stay at one address: it cannot be copied and
    // lives behind a pointer.
    GPhoto2Session() {
        context_ = gp_context_new();
        gp_context_set_error_func(context_, &GPhoto2Session::erreur, this);
        gp_context_set_cancel_func(context_, &GPhoto2Session::annulation, this);
        gp_context_set_progress_funcs(context_, &GPhoto2Session::debut, &GPhoto2Session::avancement,
                                      &GPhoto2Session::fin, this);
    }
    // The camera goes first, while the port list and the context it was set up with still exist.
    // gp_camera_exit may still run the callbacks: the members they use live until this body ends,
    // and without an Operation the cancel one answers OK. A session whose opening stopped part-way
    // is released here too.
    ~GPhoto2Session() override {
        if (camera_) {
            if (initialisee_)
                gp_camera_exit(camera_, context_);
            gp_camera_free(camera_);
        }
        if (ports_)
            gp_port_info_list_free(ports_);
        gp_context_unref(context_);
    }
    GPhoto2Session(const GPhoto2Session &) = delete;
    GPhoto2Session &operator=(const GPhoto2Session &) = delete;

    // The driver and the port are set before gp_camera_init, which needs both to reach the device.
    // A failure returns at once and leaves what was made to the destructor. Call it once per
    // session: a second call would overwrite camera_ and ports_ without freeing them.
    bool ouvrir(const CameraAbilities &aptitudes, const QString &port, QString *error) {
        if (gp_camera_new(&camera_) < 0 || gp_camera_set_abilities(camera_, aptitudes) < 0)
            return echec(GP_ERROR_NO_MEMORY, error);
        if (int r = gp_port_info_list_new(&ports_); r < 0)
            return echec(r, error);
        if (int r = gp_port_info_list_load(ports_); r < 0)
            return echec(r, error);
        const int index = gp_port_info_list_lookup_path(ports_, Octets(port).constData());
        if (index < 0)
            return echec(index, error);
        GPPortInfo info;
        if (int r = gp_port_info_list_get_info(ports_, index, &info); r < 0)
            return echec(r, error);
        if (int r = gp_camera_set_port_info(camera_, info); r < 0)
            return echec(r, error);
        if (int r = gp_camera_init(camera_, context_); r < 0)
            return echec(r, error);
        // Set only once the connection is made, so the destructor does not exit a camera that was
        // never initialised.
        initialisee_ = true;
        return true;
    }

    QString rootId() const override { return QStringLiteral("/"); }

    bool enumerateChildren(const QString &parentId,
                           const std::function<bool(const PortableObject &)> &each,
                           const CancelCheck &cancel, QString *error) override {
        Operation op(this, &cancel, nullptr);
        const QByteArray dossier = Octets(parentId);
        // Read before the folders are listed, because their names come from it. Until the root has
        // been listed, a session knows no descriptions.
        if (parentId == rootId())
            lireStockages();
        Liste dossiers;
        if (int r = gp_camera_folder_list_folders(camera_, dossier.constData(), dossiers.get(),
                                                  context_);
            r < 0)
            return echec(r, error);
        for (const auto &[nom, valeur] : dossiers.entrees()) {
            if (cancel && cancel())
                return annule(error);
            PortableObject o;
            o.id = Joindre(parentId, nom);
            o.parentId = parentId;
            o.originalFileName = nom;
            // The key is the full path: "store_00010001" at the root is looked up as
            // "/store_00010001". Without a description the folder keeps its own name.
            o.name = stockages_.value(o.id, nom);
            o.folder = true;
            if (!each(o))
                return true;
        }
        Liste fichiers;
        if (int r =
                gp_camera_folder_list_files(camera_, dossier.constData(), fichiers.get(), context_);
            r < 0)
            return echec(r, error);
        for (const auto &[nom, valeur] : fichiers.entrees()) {
            if (cancel && cancel())
                return annule(error);
            // Each file costs one more question to the device, hence the cancel check before it. A
            // file whose details are refused is still given, without size or date.
            PortableObject o = objetFichier(parentId, nom, nullptr);
            if (!each(o))
                return true;
        }
        return true;
    }

    std::optional<PortableObject> properties(const QString &id, QString *error) override {
        if (id == rootId() || id.isEmpty()) {
            PortableObject racine;
            racine.id = rootId();
            racine.originalFileName = racine.name = rootId();
            racine.folder = true;
            return racine;
        }
        if (!id.startsWith(QLatin1Char('/'))) {
            if (error)
                *error = QStringLiteral("Chemin sur l'appareil invalide : %1").arg(id);
            return std::nullopt;
        }
        QString chemin = id;
        // A trailing slash would leave an empty name: "/DCIM/100/" becomes "/DCIM/100", split into
        // "/DCIM" and "100". For "/DCIM" the last slash is at 0, and the parent is the root rather
        // than an empty path.
        while (chemin.size() > 1 && chemin.endsWith(QLatin1Char('/')))
            chemin.chop(1);
        const qsizetype barre = chemin.lastIndexOf(QLatin1Char('/'));
        const QString parent = barre == 0 ? rootId() : chemin.left(barre);
        const QString nom = chemin.mid(barre + 1);
        // A path does not tell a file from a folder. The device is asked for a file first; only
        // when that fails is the name sought among the parent's folders, and a listing that fails
        // ends as not found.
        bool trouve = false;
        PortableObject o = objetFichier(parent, nom, &trouve);
        if (trouve)
            return o;
        Liste dossiers;
        if (gp_camera_folder_list_folders(camera_, Octets(parent).constData(), dossiers.get(),
                                          context_) >= 0)
            for (const auto &[n, v] : dossiers.entrees())
                if (n == nom) {
                    o.folder = true;
                    o.size.reset();
                    o.modified.reset();
                    return o;
                }
        if (error)
            *error = QStringLiteral("Introuvable sur l'appareil : %1").arg(id);
        return std::nullopt;
    }

    TransferResult read(const PortableObject &object, ObjectData data, int fd,
                        const TransferProgress &progress, const CancelCheck &cancel) override {
        TransferResult result;
        if (object.folder) {
            result.error = QStringLiteral("Un dossier ne se copie pas.");
            return result;
        }
        // The caller's descriptor need not be at 0: progress and the byte count are both measured
        // from this position.
        const off_t debut = ::lseek(fd, 0, SEEK_CUR);
        // libgphoto2 closes the descriptor it is given, and may keep the file in its cache:
        // each file is released (unref), never freed outright.
        const int copie = ::dup(fd);
        CameraFile *fichier = nullptr;
        // A duplicate shares its file position with fd, so what the library writes through it
        // moves fd too, and lseek on fd can count the bytes. Until the file object exists, the
        // duplicate is ours to close.
        if (copie < 0 || gp_file_new_from_fd(&fichier, copie) < 0) {
            if (copie >= 0)
                ::close(copie);
            result.error = GPhoto2ErrorText(GP_ERROR_NO_MEMORY);
            return result;
        }
        Operation op(this, &cancel, &progress);
        op.fd = fd;
        op.debut = debut;
        op.taille = object.size.value_or(0);
        // The device is given the folder and the original file name, not id or name, so the object
        // passed in must carry parentId and originalFileName.
        const int r = gp_camera_file_get(camera_, Octets(object.parentId).constData(),
                                         Octets(object.originalFileName).constData(), Type(data),
                                         fichier, context_);
        gp_file_unref(fichier);
        const off_t fin = ::lseek(fd, 0, SEEK_CUR);
        // A move from 1000 to 5096 gives 4096 bytes, counted even when the read failed or was
        // cancelled. A descriptor without a position, such as a pipe, answers -1 and counts 0.
        result.bytes = fin >= debut && debut >= 0 ? std::int64_t(fin - debut) : 0;
        return conclure(r, cancel, result);
    }

    TransferResult readToMemory(const PortableObject &object, ObjectData data, QByteArray *out,
                                std::int64_t limit, const CancelCheck &cancel) override {
        TransferResult result;
        out->clear();
        if (object.folder) {
            result.error = QStringLiteral("Un dossier ne se lit pas.");
            return result;
        }
        // object.size is the size of the file, not of its preview, so only a normal read can be
        // refused beforehand. An unknown size is left to the check after the transfer.
        if (data == ObjectData::Normal && object.size && *object.size > limit) {
            result.error = QStringLiteral("Fichier trop volumineux pour un aperçu.");
            return result;
        }
        CameraFile *fichier = nullptr;
        if (gp_file_new(&fichier) < 0) {
            result.error = GPhoto2ErrorText(GP_ERROR_NO_MEMORY);
            return result;
        }
        Operation op(this, &cancel, nullptr);
        const int r = gp_camera_file_get(camera_, Octets(object.parentId).constData(),
                                         Octets(object.originalFileName).constData(), Type(data),
                                         fichier, context_);
        if (r >= 0) {
            const char *octets = nullptr;
            unsigned long int taille = 0;
            gp_file_get_data_and_size(fichier, &octets, &taille);
            if (std::uint64_t(taille) > std::uint64_t(limit)) {
                gp_file_unref(fichier);
                result.error = QStringLiteral("Fichier trop volumineux pour un aperçu.");
                return result;
            }
            // The bytes belong to the CameraFile and must be copied before the unref. `out` may be
            // filled even when conclure then reports a cancel, so the status decides whether to
            // use it.
            if (octets && taille)
                *out = QByteArray(octets, qsizetype(taille));
            result.bytes = std::int64_t(taille);
        }
        gp_file_unref(fichier);
        return conclure(r, cancel, result);
    }

private:
    // What the context's callbacks serve during one call.
    struct Operation {
        // The pointers refer to the caller's arguments and are valid for this call only. The last
        // driver message is dropped so that it cannot appear in this call's error.
        Operation(GPhoto2Session *s, const CancelCheck *c, const TransferProgress *p) : session(s) {
            session->annulation_ = c;
            session->progression_ = p;
            session->operation_ = this;
            session->derniereErreur_.clear();
        }
        // Cleared, not restored: two Operations of one session must not be nested.
        ~Operation() {
            session->annulation_ = nullptr;
            session->progression_ = nullptr;
            session->operation_ = nullptr;
        }
        GPhoto2Session *session;
        // Stays -1 for calls that write to no descriptor; avancement then reports nothing.
        int fd = -1;
        off_t debut = 0;
        std::int64_t taille = 0;
    };

    static CameraFileType Type(ObjectData data) {
        return data == ObjectData::Preview ? GP_FILE_TYPE_PREVIEW : GP_FILE_TYPE_NORMAL;
    }

    PortableObject objetFichier(const QString &parent, const QString &nom, bool *trouve) {
        PortableObject o;
        o.id = Joindre(parent, nom);
        o.parentId = parent;
        o.originalFileName = nom;
        o.name = nom;
        CameraFileInfo info;
        // No field bit is set unless the driver sets it.
        std::memset(&info, 0, sizeof info);
        const int r = gp_camera_file_get_info(camera_, Octets(parent).constData(),
                                              Octets(nom).constData(), &info, context_);
        if (trouve)
            *trouve = r >= 0;
        if (r >= 0) {
            // A value counts only when its bit is set; otherwise the optional stays empty, meaning
            // unknown rather than 0.
            if (info.file.fields & GP_FILE_INFO_SIZE)
                o.size = std::int64_t(info.file.size);
            if (info.file.fields & GP_FILE_INFO_MTIME)
                o.modified = std::int64_t(info.file.mtime);
        }
        return o;
    }

    // Phones keep one folder per storage at the top; its description says which it is.
    void lireStockages() {
        if (stockagesLus_)
            return;
        // Set before the question, so a device that refuses is not asked again at the next listing
        // of the root.
        stockagesLus_ = true;
        CameraStorageInformation *infos = nullptr;
        int nombre = 0;
        if (gp_camera_get_storageinfo(camera_, &infos, &nombre, context_) < 0 || !infos)
            return;
        for (int i = 0; i < nombre; ++i) {
            const auto &s = infos[i];
            // An entry without a base folder or with an empty description is passed over. strnlen
            // keeps the reading inside the array, should the text fill it without a final zero.
            if ((s.fields & GP_STORAGEINFO_BASE) && (s.fields & GP_STORAGEINFO_DESCRIPTION) &&
                s.description[0])
                stockages_.insert(
                    Nom(s.basedir),
                    QString::fromUtf8(s.description,
                                      qsizetype(strnlen(s.description, sizeof s.description))));
        }
        // The library allocates the array and leaves it to the caller to free.
        std::free(infos);
    }

    // Returns false so that callers can return it directly. The driver's message was left in
    // derniereErreur_ by the erreur callback.
    bool echec(int code, QString *error) {
        if (error)
            *error = GPhoto2ErrorText(code, derniereErreur_);
        return false;
    }
    static bool annule(QString *error) {
        if (error)
            error->clear();
        return false;
    }

    // The status starts as Failed, so the error branch only adds the text. The reference is to the
    // caller's own result, which is copied as the caller returns.
    TransferResult &conclure(int r, const CancelCheck &cancel, TransferResult &result) {
        // Some drivers (the folder one among them) end a cancelled read with success and the
        // data read so far: a stop asked for is a stop, whatever the driver answered.
        if (r == GP_ERROR_CANCEL || (cancel && cancel()))
            result.status = TransferResult::Status::Cancelled;
        else if (r < 0)
            result.error = GPhoto2ErrorText(r, derniereErreur_);
        else
            result.status = TransferResult::Status::Ok;
        return result;
    }

    static void erreur(GPContext *, const char *texte, void *data) {
        static_cast<GPhoto2Session *>(data)->derniereErreur_ = Texte(texte).trimmed();
    }
    // The library asks this while it works; without an Operation, or with an empty check, the
    // answer is to go on.
    static GPContextFeedback annulation(GPContext *, void *data) {
        const auto *s = static_cast<GPhoto2Session *>(data);
        return s->annulation_ && *s->annulation_ && (*s->annulation_)() ? GP_CONTEXT_FEEDBACK_CANCEL
                                                                        : GP_CONTEXT_FEEDBACK_OK;
    }
    // The number returned identifies the task in the later callbacks, which ignore it here, so one
    // value serves for all.
    static unsigned int debut(GPContext *, float, const char *, void *) { return 1; }
    static void avancement(GPContext *, unsigned int, float, void *data) {
        const auto *s = static_cast<GPhoto2Session *>(data);
        // The bytes really written, whatever unit the driver counts its progress in.
        if (!s->progression_ || !*s->progression_ || !s->operation_ || s->operation_->fd < 0)
            return;
        // With a start at 1000, a position of 3048 reports 2048 bytes.
        const off_t ici = ::lseek(s->operation_->fd, 0, SEEK_CUR);
        if (ici >= s->operation_->debut)
            (*s->progression_)(std::int64_t(ici - s->operation_->debut), s->operation_->taille);
    }
    static void fin(GPContext *, unsigned int, void *) {}

    GPContext *context_ = nullptr;
    Camera *camera_ = nullptr;
    GPPortInfoList *ports_ = nullptr;
    bool initialisee_ = false;
    bool stockagesLus_ = false;
    QHash<QString, QString> stockages_; // base folder -> description
    QString derniereErreur_;
    // Borrowed from the current call through its Operation; null between calls.
    const CancelCheck *annulation_ = nullptr;
    const TransferProgress *progression_ = nullptr;
    Operation *operation_ = nullptr;
};

} // namespace

QString GPhoto2ErrorText(int code, const QString &driverMessage) {
    QString texte;
    switch (code) {
    case GP_ERROR_IO_USB_CLAIM:
    case GP_ERROR_IO_LOCK:
        texte = QStringLiteral("L'appareil est déjà utilisé par un autre programme (un "
                               "gestionnaire de fichiers l'a peut-être ouvert).");
        break;
    case GP_ERROR_IO_USB_FIND:
    case GP_ERROR_IO_INIT:
    case GP_ERROR_UNKNOWN_PORT:
        texte = QStringLiteral("L'appareil n'est plus branché ou n'est pas accessible.");
        break;
    case GP_ERROR_IO:
    case GP_ERROR_IO_READ:
    case GP_ERROR_IO_WRITE:
    case GP_ERROR_IO_UPDATE:
        texte = QStringLiteral("Erreur de communication avec l'appareil.");
        break;
    case GP_ERROR_TIMEOUT:
        texte = QStringLiteral("L'appareil ne répond pas.");
        break;
    case GP_ERROR_FILE_NOT_FOUND:
        texte = QStringLiteral("Fichier introuvable sur l'appareil.");
        break;
    case GP_ERROR_DIRECTORY_NOT_FOUND:
        texte = QStringLiteral("Dossier introuvable sur l'appareil.");
        break;
    case GP_ERROR_MODEL_NOT_FOUND:
        texte = QStringLiteral("Aucun pilote ne connaît cet appareil.");
        break;
    case GP_ERROR_CAMERA_BUSY:
        texte = QStringLiteral("L'appareil est occupé.");
        break;
    case GP_ERROR_NOT_SUPPORTED:
        texte = QStringLiteral("L'appareil ne permet pas cette opération.");
        break;
    case GP_ERROR_NO_SPACE:
        texte = QStringLiteral("Plus de place disponible.");
        break;
    case GP_ERROR_NO_MEMORY:
        texte = QStringLiteral("Mémoire insuffisante.");
        break;
    case GP_ERROR_CORRUPTED_DATA:
        texte = QStringLiteral("Données reçues de l'appareil endommagées.");
        break;
    // Other codes keep their number and the library's own wording, so that they can still be told
    // apart.
    default:
        texte = QStringLiteral("Erreur de l'appareil (%1 : %2).")
                    .arg(code)
                    .arg(Texte(gp_result_as_string(code)));
    }
    // open() also uses this to name the model that no driver knows, in brackets after the
    // sentence.
    if (!driverMessage.isEmpty())
        texte += QStringLiteral(" [%1]").arg(driverMessage);
    return texte;
}

// This context has no callbacks, so a detection cannot be cancelled through it; each session makes
// its own.
GPhoto2Devices::GPhoto2Devices(QStringList requestedPorts)
    : requested_(std::move(requestedPorts)), context_(gp_context_new()) {}

GPhoto2Devices::~GPhoto2Devices() {
    if (abilities_)
        gp_abilities_list_free(abilities_);
    gp_context_unref(context_);
}

bool GPhoto2Devices::loadAbilities(QString *error) {
    // The driver list is loaded by the first open() and kept for the later ones.
    if (abilities_)
        return true;
    int r = gp_abilities_list_new(&abilities_);
    if (r >= 0)
        r = gp_abilities_list_load(abilities_, context_);
    if (r < 0) {
        if (abilities_)
            gp_abilities_list_free(abilities_);
        // Left as it was, the pointer would make the next call take a freed list for a loaded one;
        // null makes it try again.
        abilities_ = nullptr;
        if (error)
            *error = GPhoto2ErrorText(r);
        return false;
    }
    return true;
}

QList<PortableDeviceInfo> GPhoto2Devices::listDevices(QString *error) {
    QList<PortableDeviceInfo> appareils;
    Liste trouves;
    if (int r = gp_camera_autodetect(trouves.get(), context_); r < 0) {
        if (error)
            *error = GPhoto2ErrorText(r);
    } else {
        // Name and port are trimmed, but the model stays exactly as reported, because open() looks
        // the driver up by it.
        for (const auto &[modele, port] : trouves.entrees())
            appareils.append({modele.trimmed(), port.trimmed(), modele, false});
    }
    // Added even when the detection failed, so devices may come with an error. The port is not
    // checked here; a wrong one is found by open().
    for (const QString &port : requested_)
        appareils.append({QString::fromLatin1(kDirectoryBrowseModel), port,
                          QString::fromLatin1(kDirectoryBrowseModel), true});
    return appareils;
}

std::unique_ptr<PortableDeviceSession> GPhoto2Devices::open(const PortableDeviceInfo &device,
                                                            QString *error) {
    if (!loadAbilities(error))
        return nullptr;
    const QString modele = device.model.isEmpty() ? device.name : device.model;
    const int index = gp_abilities_list_lookup_model(abilities_, modele.toUtf8().constData());
    CameraAbilities aptitudes;
    if (index < 0 || gp_abilities_list_get_abilities(abilities_, index, &aptitudes) < 0) {
        if (error)
            *error = GPhoto2ErrorText(GP_ERROR_MODEL_NOT_FOUND, modele);
        return nullptr;
    }
    auto session = std::make_unique<GPhoto2Session>();
    // On failure `error` is already filled, and the unique_ptr destroys the half-open session,
    // whose destructor releases what it had obtained.
    if (!session->ouvrir(aptitudes, device.port, error))
        return nullptr;
    return session;
}

} // namespace vistarel::platform
