// Helpers of the file-operation tests: paths as Qt strings, the probe, JSON reports, running a
// worker thread to its end, and small photos made by ImageMagick.
#pragma once

#include "tests/copy/qt_print.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QThread>

#include <filesystem>
#include <string>

namespace operations {

namespace fs = std::filesystem;

inline QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

inline std::string Sonde() {
    std::error_code ec;
    return (fs::read_symlink("/proc/self/exe", ec).parent_path() / "vistarel-probe").string();
}

inline QJsonObject Json(const vistarel::test::CommandResult &r) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(r.out));
    EXPECT_TRUE(d.isObject()) << r.out << r.err;
    return d.object();
}

inline bool Identiques(const fs::path &a, const fs::path &b) {
    return vistarel::test::RunCommand({"cmp", "-s", a.string(), b.string()}).exitCode == 0;
}

// Runs a worker thread and hands its one result, delivered through the event queue.
template <typename Travail, typename Resultat, typename Signal>
Resultat Executer(Travail &travail, Signal signal) {
    Resultat resultat;
    bool recu = false;
    QObject contexte;
    QObject::connect(&travail, signal, &contexte, [&](const Resultat &r) {
        resultat = r;
        recu = true;
    });
    travail.start();
    travail.wait();
    QCoreApplication::processEvents();
    EXPECT_TRUE(recu);
    return resultat;
}

// A grey JPEG photo of the given size, made by ImageMagick.
inline void PhotoGrise(const fs::path &chemin, int largeur, int hauteur,
                       const char *couleur = "gray50") {
    const auto r = vistarel::test::RunCommand(
        {"convert", "-size", std::to_string(largeur) + "x" + std::to_string(hauteur),
         std::string("xc:") + couleur, "-quality", "95", chemin.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace operations
