// JSON texts of paths and of the maps the file operations report, and the application object a
// probe command needs to run a job's thread.
#pragma once

#include "app/probe/probe_json.h"
#include "platform/file_names.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <memory>

// A path (or a file name) as the file system spells it: its own bytes.
inline std::string JsonChemin(const QString &chemin) {
    return JsonString(vistarel::platform::PathBytes(chemin).toStdString());
}

// A text for people (a reason): a file name in it shows as the windows show it.
inline std::string JsonTexte(const QString &texte) {
    return JsonString(vistarel::platform::DisplayPath(texte).toStdString());
}

inline std::string JsonChemins(const QStringList &chemins) {
    std::string texte = "[";
    for (qsizetype i = 0; i < chemins.size(); ++i)
        texte += (i ? "," : "") + JsonChemin(chemins.at(i));
    return texte + "]";
}

// An object from path keys to texts (reasons), or to paths or file names when `valeursChemins`.
inline std::string JsonTable(const QMap<QString, QString> &table, bool valeursChemins) {
    std::string texte = "{";
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        texte += (it == table.cbegin() ? "" : ",") + JsonChemin(it.key()) + ":" +
                 (valeursChemins ? JsonChemin(it.value()) : JsonTexte(it.value()));
    return texte + "}";
}

// The application object of a probe command (one per process).
inline std::unique_ptr<QCoreApplication> ApplicationSonde() {
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}
