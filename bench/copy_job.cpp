// The copy job on about 2 GB of corpus photos repeated (each keeps its EXIF date), renamed
// with a date mask and copied to the destination and one backup folder, against cp of the
// same files to two folders in the same run. The page cache is dropped before each run where
// the system allows it (root), else both runs start warm. cp leaves its data in the page cache
// while the job flushes before it reports success, so cp followed by sync is timed too.
#include "app/utilitaires.h"
#include "bench/corpus_photos.h"
#include "bench/peer_tools.h"
#include "copy/thread_copier_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace fs = std::filesystem;
using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

namespace {

const fs::path kRoot = fs::temp_directory_path() / "vistarel-bench-copy";
constexpr std::uint64_t kTarget = std::uint64_t(2) << 30;

std::vector<std::string> &Sources() {
    static std::vector<std::string> sources;
    return sources;
}

// The source folder, written once: the corpus photos repeated up to the target size.
bool PrepareSources() {
    const auto &photos = bench::Photos();
    if (photos.empty())
        return false;
    fs::create_directories(kRoot / "src");
    std::uint64_t total = 0;
    for (std::size_t i = 0; total < kTarget; ++i) {
        const auto &photo = photos[i % photos.size()];
        const fs::path path =
            kRoot / "src" / (std::to_string(i) + "_" + photo.path.filename().string());
        if (!fs::exists(path) || fs::file_size(path) != photo.bytes.size()) {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char *>(photo.bytes.data()),
                      std::streamsize(photo.bytes.size()));
        }
        Sources().push_back(path.string());
        total += photo.bytes.size();
    }
    std::printf("%zu files, %.2f GB\n", Sources().size(), double(total) / double(1 << 30));
    return true;
}

void FreshFolders(const std::vector<const char *> &names) {
    for (const char *name : names) {
        fs::remove_all(kRoot / name);
        fs::create_directories(kRoot / name);
    }
    ::sync();
    // Cold cache for both runs where permitted.
    if (std::FILE *f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        std::fputs("3\n", f);
        std::fclose(f);
    }
}

void CopyJob(benchmark::State &state) {
    vistarel::copie::TOptionsCopie options;
    for (const auto &s : Sources())
        options.FichiersACopier << QString::fromStdString(s);
    options.RepDest1 = QString::fromStdString((kRoot / "d1").string());
    options.RepDest2 = QString::fromStdString((kRoot / "d2").string());
    options.FaireCopieSauvegarde1 = true;
    options.Renommage.Renomme = true;
    options.Renommage.MasqueRenommage = QStringLiteral("Photo <d> <t>");
    options.VideoExtensions = QStringList{"MTS", "MOV", "MP4"};
    options.RawExtensions =
        QStringList{"RW2", "CR2", "CR3", "DNG", "NEF", "NRW", "RAF", "ORF", "SRW", "X3F"};
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolders({"d1", "d2"});
        state.ResumeTiming();
        vistarel::copie::TThreadCopierPhotos job(options);
        bool ok = false;
        QObject::connect(&job, &vistarel::copie::TThreadCopierPhotos::FinTraitement,
                         [&](const vistarel::copie::TOnFinTraitement &r) {
                             ok = r.Termine && r.Echecs.isEmpty() &&
                                  r.Copies.size() == options.FichiersACopier.size();
                         });
        job.start();
        job.wait();
        QCoreApplication::processEvents();
        if (!ok)
            state.SkipWithError("the copy job did not copy every file");
    }
}

void CpToTwoFolders(benchmark::State &state, bool withSync) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolders({"c1", "c2"});
        state.ResumeTiming();
        for (const char *folder : {"c1", "c2"}) {
            std::vector<std::string> args{"cp", "-p", "-t", (kRoot / folder).string()};
            args.insert(args.end(), Sources().begin(), Sources().end());
            if (Run(args) != 0)
                state.SkipWithError("cp failed");
        }
        if (withSync)
            ::sync();
    }
}

void Cp(benchmark::State &state) {
    CpToTwoFolders(state, false);
}
void CpSync(benchmark::State &state) {
    CpToTwoFolders(state, true);
}

BENCHMARK(CopyJob)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Cp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(CpSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // As in the program: videos (none here) would ask exiftool for their dates.
    CheminExifTool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (!PrepareSources()) {
        std::fprintf(stderr, "Corpus absent: set VISTAREL_CORPUS.\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.times.find("CopyJob/iterations:3/real_time");
    const auto cp = reporter.times.find("Cp/iterations:3/real_time");
    const auto cpSync = reporter.times.find("CpSync/iterations:3/real_time");
    if (ours != reporter.times.end() && cp != reporter.times.end() &&
        cpSync != reporter.times.end())
        std::printf("copy job %.0f ms, cp %.0f ms, cp + sync %.0f ms: ratio job/cp %.2f, job/(cp + "
                    "sync) %.2f\n",
                    ours->second, cp->second, cpSync->second, ours->second / cp->second,
                    ours->second / cpSync->second);
    for (const char *folder : {"d1", "d2", "c1", "c2"})
        fs::remove_all(kRoot / folder);
    benchmark::Shutdown();
    return 0;
}
