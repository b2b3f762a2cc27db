// The folders of the file system as the folder tree shows them, from "/" down. Each folder is
// listed when it is first opened, off the window's thread, through the bytes of its name: a
// folder whose name is not UTF-8 shows with replacement characters and gives its real path
// (QFileSystemModel, which reads names through Qt's lossy encoding, leaves such a folder out).
// Hidden folders are not shown, links to folders are, in the order of their shown names (case
// aside, numbers by value where the locale allows). Stands in for QFileSystemModel with the part
// of its interface the main window uses.
#pragma once

#include <QAbstractItemModel>
#include <QFileSystemModel>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QFileSystemWatcher;

namespace vistarel::browser {

class TModeleDossiers : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TModeleDossiers(QObject *parent = nullptr);
    ~TModeleDossiers() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The folder's path ("/" for the top row), with its own bytes; empty for no row.
    QString filePath(const QModelIndex &index) const;
    // The row of an existing folder, made at once with the rows above it when their folders
    // were not listed yet; no row for a path that is no folder.
    QModelIndex index(const QString &path, int column = 0) const;

    // Only QFileSystemModel::DontWatchForChanges counts: without it, a listed folder is listed
    // again when the disk says it changed.
    void setOption(QFileSystemModel::Option option, bool on = true);
    bool testOption(QFileSystemModel::Option option) const;

signals:
    // A folder's listing reached the tree.
    void directoryLoaded(const QString &path);

private:
    struct Noeud;

    Noeud *noeudDe(const QModelIndex &index) const;
    QModelIndex indexDe(const Noeud *noeud) const;
    QString cheminDe(const Noeud *noeud) const;
    void lister(Noeud *noeud) const;
    void recevoir(quint64 id, const QStringList &noms);
    void ajouterEnfants(Noeud *noeud, const QStringList &noms) const;
    Noeud *ajouterEnfant(Noeud *noeud, const QString &nom) const;
    void oublier(Noeud *noeud) const;
    void surveiller(const Noeud *noeud) const;

    std::unique_ptr<Noeud> racine_; // "/" is its only child
    mutable QHash<quint64, Noeud *> noeuds_;
    mutable quint64 prochainId_ = 1;
    bool surveillance_ = false;
    QFileSystemWatcher *veilleur_ = nullptr;
};

} // namespace vistarel::browser
