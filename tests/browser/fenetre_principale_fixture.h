// The main window under test: a program folder of its own, stand-in outside tools, and
// every message box closed as it shows.
#pragma once

#include "app/utilitaires.h"
#include "browser/main_window/fen_visu_apercus.h"
#include "browser/main_window/horloge.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vistarel::test::fenetre {

using vistarel::test::ScopedProgramHome;
using vistarel::test::TempDir;
using vistarel::test::WriteFileText;
namespace fs = std::filesystem;

inline QString Q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

inline const QString kAvertissementOutils = QString::fromUtf8(
    "Cette application a été mal installée, les logiciels JHead.exe et JpegTran.exe\n"
    "sont absents ou placés dans un répertoire inadapté.\n"
    "Les Photos ne pourront pas être tournées et les données Exif seront perdues ou pas mises à "
    "jour.");

// Closes every message box as soon as it shows and keeps its text, so that a window that
// warns while it is being created can be tested.
class CapteurMessages {
public:
    CapteurMessages() {
        minuterie_.setInterval(5);
        QObject::connect(&minuterie_, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *boite = qobject_cast<QMessageBox *>(w); boite && boite->isVisible()) {
                    textes << boite->text();
                    boite->done(QMessageBox::Ok);
                }
        });
        minuterie_.start();
    }
    QStringList textes;

private:
    QTimer minuterie_;
};

// PATH narrowed to an empty folder, so that only the tools put in the program folder count.
class CheminVide {
public:
    CheminVide() {
        if (const char *p = std::getenv("PATH"))
            ancien_ = p;
        ::setenv("PATH", dossier_.path().c_str(), 1);
    }
    ~CheminVide() {
        if (ancien_)
            ::setenv("PATH", ancien_->c_str(), 1);
    }

private:
    TempDir dossier_;
    std::optional<std::string> ancien_;
};

class FenetrePrincipale : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *outil : {"jhead", "jpegtran", "exiftool", "ffmpeg"})
            OutilFactice(outil);
    }
    void TearDown() override { fenetre.reset(); }

    void OutilFactice(const std::string &nom) {
        const fs::path chemin = home.path() / nom;
        WriteFileText(chemin, "#!/bin/sh\nexit 0\n");
        ::chmod(chemin.c_str(), 0755);
    }

    void Ouvrir() {
        InitialiserUtilitaires();
        fenetre = std::make_unique<TFen_VisuApercus>(QStringList{});
    }
    // Destroying the window saves its settings and marked list, as at the end of a run.
    void Fermer() { fenetre.reset(); }

    fs::path Ini() const { return home.path() / "VistarelV6.ini"; }

    ScopedProgramHome home;
    CheminVide chemin;
    CapteurMessages messages;
    std::unique_ptr<TFen_VisuApercus> fenetre;
};

// Time that moves only when the test says so; delays still run on real timers.
class HorlogeManuelle final : public vistarel::browser::THorloge {
public:
    qint64 MaintenantMs() const override { return maintenant; }
    int Planifier(qint64 delaiMs, QObject *contexte, std::function<void()> action) override {
        return systeme_.Planifier(delaiMs, contexte, std::move(action));
    }
    void Annuler(int id) override { systeme_.Annuler(id); }
    qint64 maintenant = 100000;

private:
    vistarel::browser::THorlogeSysteme systeme_;
};

} // namespace vistarel::test::fenetre
