/*
 * Serves the folder tree to Qt views as an item model that reads folders only when asked. A view
 * calls canFetchMore and fetchMore; lister reads the names on a pool thread, and recevoir, back on
 * the model's thread, removes vanished rows, adds new ones and emits directoryLoaded. index(path)
 * can add rows before their parent was listed, and recevoir merges them. Rows are changed only on
 * the model's thread, and noeuds_ finds a row by its id, so a late result never needs a pointer to
 * it.
 */
#include "browser/thumbnails/modele_dossiers.h"

#include "platform/file_names.h"

#include <QCollator>
#include <QDir>
#include <QFileIconProvider>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

using vistarel::platform::DisplayPath;
using vistarel::platform::HasEscapedBytes;
using vistarel::platform::ListFolder;
using vistarel::platform::PathInfo;

namespace vistarel::browser {

// Each row is owned by its parent's enfants, and model indexes carry its raw pointer. rang must
// equal the row's position in enfants, so every insertion or removal renumbers the rows behind it.
struct TModeleDossiers::Noeud {
    QString nom; // the folder's own name ("/" for the top row)
    Noeud *parent = nullptr;
    std::vector<std::unique_ptr<Noeud>> enfants;
    int rang = 0; // its row under its parent
    quint64 id = 0;
    bool liste = false;   // listed once at least
    bool enCours = false; // a listing on its way
};

namespace {

// Listings wait on their own threads, never behind the thumbnails.
QThreadPool *PoolListes() {
    static QThreadPool pool;
    pool.setMaxThreadCount(2);
    return &pool;
}

// Digits compare by value, so "Photo 2" comes before "Photo 10". Each caller builds its own
// collator, so the listing threads share none with the model.
QCollator Collateur() {
    QCollator c;
    c.setNumericMode(true);
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

} // namespace

TModeleDossiers::TModeleDossiers(QObject *parent)
    : QAbstractItemModel(parent), racine_(std::make_unique<Noeud>()) {
    // The hidden root stands for the invalid index. Marked as listed, it is never fetched; its one
    // child is the "/" row.
    racine_->liste = true;
    auto haut = std::make_unique<Noeud>();
    haut->nom = QStringLiteral("/");
    haut->parent = racine_.get();
    haut->id = prochainId_++;
    noeuds_.insert(haut->id, haut.get());
    racine_->enfants.push_back(std::move(haut));
}

TModeleDossiers::~TModeleDossiers() = default;

TModeleDossiers::Noeud *TModeleDossiers::noeudDe(const QModelIndex &index) const {
    return index.isValid() ? static_cast<Noeud *>(index.internalPointer()) : racine_.get();
}

QModelIndex TModeleDossiers::indexDe(const Noeud *noeud) const {
    if (!noeud || noeud == racine_.get())
        return {};
    return createIndex(noeud->rang, 0, const_cast<Noeud *>(noeud));
}

QString TModeleDossiers::cheminDe(const Noeud *noeud) const {
    if (!noeud || noeud == racine_.get())
        return {};
    QStringList parties;
    // The walk stops below the "/" row, whose name would double the slash: that row gives "/", and
    // ann under home gives "/home/ann".
    for (const Noeud *n = noeud; n->parent != racine_.get(); n = n->parent)
        parties.prepend(n->nom);
    return QLatin1Char('/') + parties.join(QLatin1Char('/'));
}

QModelIndex TModeleDossiers::index(int row, int column, const QModelIndex &parent) const {
    const Noeud *p = noeudDe(parent);
    if (column != 0 || row < 0 || size_t(row) >= p->enfants.size())
        return {};
    return createIndex(row, 0, p->enfants[size_t(row)].get());
}

QModelIndex TModeleDossiers::parent(const QModelIndex &child) const {
    return child.isValid() ? indexDe(noeudDe(child)->parent) : QModelIndex();
}

int TModeleDossiers::rowCount(const QModelIndex &parent) const {
    if (parent.column() > 0)
        return 0;
    return int(noeudDe(parent)->enfants.size());
}

int TModeleDossiers::columnCount(const QModelIndex &) const {
    return 1;
}

QVariant TModeleDossiers::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    const Noeud *n = noeudDe(index);
    switch (role) {
    case Qt::DisplayRole:
        return DisplayPath(n->nom);
    case Qt::DecorationRole: {
        static const QFileIconProvider icones;
        return icones.icon(n->parent == racine_.get() ? QFileIconProvider::Drive
                                                      : QFileIconProvider::Folder);
    }
    case QFileSystemModel::FilePathRole:
        return cheminDe(n);
    default:
        return {};
    }
}

bool TModeleDossiers::hasChildren(const QModelIndex &parent) const {
    const Noeud *n = noeudDe(parent);
    // A folder not yet listed claims children so that the view offers to open it; once listed, it
    // answers by its actual rows.
    return !n->liste || !n->enfants.empty();
}

bool TModeleDossiers::canFetchMore(const QModelIndex &parent) const {
    const Noeud *n = noeudDe(parent);
    // enCours keeps a view that asks again during a listing from starting a second one.
    return !n->liste && !n->enCours;
}

void TModeleDossiers::fetchMore(const QModelIndex &parent) {
    Noeud *n = noeudDe(parent);
    if (!n->liste && !n->enCours)
        lister(n);
}

QString TModeleDossiers::filePath(const QModelIndex &index) const {
    return index.isValid() ? cheminDe(noeudDe(index)) : QString();
}

QModelIndex TModeleDossiers::index(const QString &path, int column) const {
    if (column != 0 || !QDir::isAbsolutePath(path))
        return {};
    // Walks down from "/" one part at a time. A part without a row is checked on disk and given
    // one at once, so a hidden or not yet listed folder can be reached. Rows added before a
    // failing part stay.
    Noeud *n = racine_->enfants.front().get();
    for (const QString &partie :
         QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto trouve = std::find_if(n->enfants.cbegin(), n->enfants.cend(),
                                         [&](const auto &e) { return e->nom == partie; });
        if (trouve != n->enfants.cend()) {
            n = trouve->get();
            continue;
        }
        const QString dossier = cheminDe(n);
        if (!PathInfo(dossier +
                      (dossier.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                      partie)
                 .isDir())
            return {};
        // The parent's liste flag is left alone, so its full listing can still be fetched later.
        n = ajouterEnfant(n, partie);
    }
    return indexDe(n);
}

TModeleDossiers::Noeud *TModeleDossiers::ajouterEnfant(Noeud *noeud, const QString &nom) const {
    const QCollator c = Collateur();
    const QString affiche = DisplayPath(nom);
    // The binary search relies on enfants being sorted by this same collator on the displayed
    // names.
    const auto place = std::upper_bound(
        noeud->enfants.begin(), noeud->enfants.end(), affiche,
        [&](const QString &a, const auto &e) { return c.compare(a, DisplayPath(e->nom)) < 0; });
    const int rang = int(place - noeud->enfants.begin());
    auto *moi = const_cast<TModeleDossiers *>(this);
    moi->beginInsertRows(indexDe(noeud), rang, rang);
    auto enfant = std::make_unique<Noeud>();
    enfant->nom = nom;
    enfant->parent = noeud;
    enfant->id = prochainId_++;
    Noeud *ajoute = enfant.get();
    noeuds_.insert(enfant->id, ajoute);
    noeud->enfants.insert(place, std::move(enfant));
    // Done before endInsertRows, when views ask for indexes again: inserting at 1 among three rows
    // moves the former 1 and 2 to 2 and 3.
    for (size_t i = size_t(rang); i < noeud->enfants.size(); ++i)
        noeud->enfants[i]->rang = int(i);
    moi->endInsertRows();
    return ajoute;
}

void TModeleDossiers::lister(Noeud *noeud) const {
    noeud->enCours = true;
    // The id and a copy of the path go with the listing, never the node, which may be removed
    // before the result arrives.
    const quint64 id = noeud->id;
    const QString chemin = cheminDe(noeud);
    auto *moi = const_cast<TModeleDossiers *>(this);
    // The watcher dies with the model: a listing that ends after it reaches nothing.
    auto *attente = new QFutureWatcher<QStringList>(moi);
    // Connected before setFuture, so even a listing that ends at once is received.
    connect(attente, &QFutureWatcher<QStringList>::finished, moi, [moi, attente, id] {
        moi->recevoir(id, attente->result());
        attente->deleteLater();
    });
    attente->setFuture(QtConcurrent::run(PoolListes(), [chemin] {
        QStringList noms = ListFolder(chemin, QDir::Dirs);
        const QCollator c = Collateur();
        // ajouterEnfants inserts a first listing as it comes, so this order must be the one
        // ajouterEnfant searches by.
        std::sort(noms.begin(), noms.end(), [&](const QString &a, const QString &b) {
            return c.compare(DisplayPath(a), DisplayPath(b)) < 0;
        });
        return noms;
    }));
}

void TModeleDossiers::recevoir(quint64 id, const QStringList &noms) {
    // An id no longer in noeuds_ means the row was removed meanwhile, and the result is dropped.
    Noeud *n = noeuds_.value(id);
    if (!n)
        return;
    n->enCours = false;
    n->liste = true;
    const QString chemin = cheminDe(n);
    const QString prefixe = chemin.endsWith(QLatin1Char('/')) ? chemin : chemin + QLatin1Char('/');
    // Gone: a row whose folder is no more (a hidden one shown through index(path) stays).
    for (int i = int(n->enfants.size()) - 1; i >= 0; --i) {
        // Rows are visited from the last to the first, so an erase does not shift those still to
        // come.
        Noeud *e = n->enfants[size_t(i)].get();
        if (noms.contains(e->nom) || PathInfo(prefixe + e->nom).isDir())
            continue;
        beginRemoveRows(indexDe(n), i, i);
        // Must come before the erase: the paths to stop watching are built from nodes that are
        // still in place.
        oublier(e);
        n->enfants.erase(n->enfants.begin() + i);
        for (size_t k = size_t(i); k < n->enfants.size(); ++k)
            n->enfants[k]->rang = int(k);
        endRemoveRows();
    }
    ajouterEnfants(n, noms);
    if (surveillance_)
        surveiller(n);
    emit directoryLoaded(chemin);
}

void TModeleDossiers::ajouterEnfants(Noeud *noeud, const QStringList &noms) const {
    // An empty listing must not enter here, as the last row announced would be -1. When
    // index(path) has already added a row, the names go one by one below, skipping those present.
    if (noeud->enfants.empty() && !noms.isEmpty()) {
        // A first listing comes in one insertion, already in order.
        auto *moi = const_cast<TModeleDossiers *>(this);
        moi->beginInsertRows(indexDe(noeud), 0, int(noms.size()) - 1);
        for (const QString &nom : noms) {
            auto enfant = std::make_unique<Noeud>();
            enfant->nom = nom;
            enfant->parent = noeud;
            enfant->rang = int(noeud->enfants.size());
            enfant->id = prochainId_++;
            noeuds_.insert(enfant->id, enfant.get());
            noeud->enfants.push_back(std::move(enfant));
        }
        moi->endInsertRows();
        return;
    }
    for (const QString &nom : noms)
        if (std::none_of(noeud->enfants.cbegin(), noeud->enfants.cend(),
                         [&](const auto &e) { return e->nom == nom; }))
            ajouterEnfant(noeud, nom);
}

// Children go first, then the node itself, so no id of the removed branch stays in noeuds_. Only
// listed folders can have been watched.
void TModeleDossiers::oublier(Noeud *noeud) const {
    for (const auto &e : noeud->enfants)
        oublier(e.get());
    if (veilleur_ && noeud->liste)
        veilleur_->removePath(cheminDe(noeud));
    noeuds_.remove(noeud->id);
}

void TModeleDossiers::surveiller(const Noeud *noeud) const {
    const QString chemin = cheminDe(noeud);
    // The watcher reaches folders through Qt's encoding: a name that is not UTF-8 is not
    // watched, and its tree is refreshed by hand.
    if (veilleur_ && !HasEscapedBytes(chemin) && !veilleur_->directories().contains(chemin))
        veilleur_->addPath(chemin);
}

void TModeleDossiers::setOption(QFileSystemModel::Option option, bool on) {
    // The option is worded as a refusal, so on means surveillance_ false. Other options, and a
    // value already set, change nothing.
    if (option != QFileSystemModel::DontWatchForChanges || surveillance_ == !on)
        return;
    surveillance_ = !on;
    // Deleting the watcher drops all its watches at once.
    delete veilleur_;
    veilleur_ = nullptr;
    if (!surveillance_)
        return;
    veilleur_ = new QFileSystemWatcher(this);
    connect(veilleur_, &QFileSystemWatcher::directoryChanged, this, [this](const QString &chemin) {
        // The watcher reports only a path, so the listed node with that path is searched for and
        // read again; recevoir then merges the differences.
        for (Noeud *n : std::as_const(noeuds_))
            if (n->liste && !n->enCours && cheminDe(n) == chemin) {
                lister(n);
                return;
            }
    });
    // Catches up on folders listed while watching was off; later ones are added by recevoir.
    for (const Noeud *n : std::as_const(noeuds_))
        if (n->liste)
            surveiller(n);
}

bool TModeleDossiers::testOption(QFileSystemModel::Option option) const {
    return option == QFileSystemModel::DontWatchForChanges && !surveillance_;
}

} // namespace vistarel::browser
