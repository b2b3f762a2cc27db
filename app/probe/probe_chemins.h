// JSON texts of paths and of the maps the file operations report, and the application object a
// probe command needs to run a job's thread.
#pragma once

#include "app/probe/probe_json.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QStringList>

#include <memory>

// A path as the file system spells it.
inline std::string JsonChemin(const QString &chemin) {
    return JsonString(QFile::encodeName(chemin).toStdString());
}

inline std::string JsonChemins(const QStringList &chemins) {
    std::string texte = "[";
    for (qsizetype i = 0; i < chemins.size(); ++i)
        texte += (i ? "," : "") + JsonChemin(chemins.at(i));
    return texte + "]";
}

// An object from path keys to texts (names, or paths when `valeursChemins`).
inline std::string JsonTable(const QMap<QString, QString> &table, bool valeursChemins) {
    std::string texte = "{";
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        texte += (it == table.cbegin() ? "" : ",") + JsonChemin(it.key()) + ":" +
                 (valeursChemins ? JsonChemin(it.value()) : JsonString(it.value().toStdString()));
    return texte + "}";
}

// The application object of a probe command (one per process).
inline std::unique_ptr<QCoreApplication> ApplicationSonde() {
    static int argc = 1;
    static char nom[] = "vistarel-probe";
    static char *argv[] = {nom, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}
