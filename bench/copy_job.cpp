// The copy job, copying to the destination and one backup folder, against cp -p of the same
// files to two folders in the same run, on two sets: about 2 GB of corpus photos repeated
// (each keeps its EXIF date, renamed with a date mask), and 10,000 small files (20 KB heads of
// the corpus photos, not renamed), where the copier's cost per file shows. The page cache is
// dropped before each run where the system allows it (root), else both runs start warm. cp
// leaves its data in the page cache while the job flushes before it reports success, so cp
// followed by sync is the figure to compare with. Then the job run again over the 2 GB set
// already copied, with "skip existing", which reads every source and both its copies in full,
// against cmp of each source with its two copies, and against the mere reading of those files
// (cat, many per process) as a floor.
// The same copies to an exFAT drive mounted by its user-space driver (a card, a disk shared
// with a Mac or a PC), which has neither the rename flag that keeps a name from being replaced
// nor hard links: the job into one folder of it against cp -p into another folder of the same
// drive followed by sync, on 1 GB of the photos and on the small files, each side five times
// in an interleaved order, taken at its median. Needs root and /dev/fuse for the loop image;
// skipped with a line elsewhere.
#include "app/utilitaires.h"
#include "bench/corpus_photos.h"
#include "bench/exfat_drive.h"
#include "bench/peer_tools.h"
#include "copy/thread_copier_photos.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vistarel::bench::RatioReporter;
using vistarel::bench::Run;

namespace {

const fs::path kRoot = fs::temp_directory_path() / "vistarel-bench-copy";
constexpr std::uint64_t kTarget = std::uint64_t(2) << 30;
// FUSE writes are several times slower than ext4's: half the photos keep the run short.
constexpr std::uint64_t kExfatTarget = std::uint64_t(1) << 30;
constexpr int kExfatRepetitions = 5;

constexpr std::size_t kSmallCount = 10000;
constexpr std::size_t kSmallBytes = 20000;

struct FileSet {
    std::vector<std::string> files;
};

FileSet &Large() {
    static FileSet set;
    return set;
}
FileSet &Small() {
    static FileSet set;
    return set;
}
FileSet &ExfatLarge() {
    static FileSet set;
    return set;
}

std::unique_ptr<vistarel::bench::ExfatDrive> &Exfat() {
    static std::unique_ptr<vistarel::bench::ExfatDrive> drive;
    return drive;
}

void WriteIfNeeded(const fs::path &path, const std::uint8_t *bytes, std::size_t size) {
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) == size)
        return;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes), std::streamsize(size));
}

// The source folders, written once: the corpus photos repeated up to the target size, and
// the small files.
bool PrepareSources() {
    const auto &photos = bench::Photos();
    if (photos.empty())
        return false;
    fs::create_directories(kRoot / "src");
    fs::create_directories(kRoot / "small");
    std::uint64_t total = 0;
    for (std::size_t i = 0; total < kTarget; ++i) {
        const auto &photo = photos[i % photos.size()];
        const fs::path path =
            kRoot / "src" / (std::to_string(i) + "_" + photo.path.filename().string());
        WriteIfNeeded(path, photo.bytes.data(), photo.bytes.size());
        Large().files.push_back(path.string());
        if (total < kExfatTarget)
            ExfatLarge().files.push_back(path.string());
        total += photo.bytes.size();
    }
    for (std::size_t i = 0; i < kSmallCount; ++i) {
        const auto &photo = photos[i % photos.size()];
        const fs::path path = kRoot / "small" / ("IMG_" + std::to_string(i) + ".JPG");
        WriteIfNeeded(path, photo.bytes.data(), std::min(kSmallBytes, photo.bytes.size()));
        Small().files.push_back(path.string());
    }
    std::printf("large: %zu files, %.2f GB; small: %zu files\n", Large().files.size(),
                double(total) / double(1 << 30), Small().files.size());
    return true;
}

void DropCaches() {
    ::sync();
    // Cold cache for both runs where permitted.
    if (std::FILE *f = std::fopen("/proc/sys/vm/drop_caches", "w")) {
        std::fputs("3\n", f);
        std::fclose(f);
    }
}

void FreshFolders(const std::vector<const char *> &names, const fs::path &base = kRoot) {
    for (const char *name : names) {
        fs::remove_all(base / name);
        fs::create_directories(base / name);
    }
    DropCaches();
}

// The job into `destination`, and into `backup` too when one is given.
vistarel::copie::TOptionsCopie JobOptions(const FileSet &set, bool rename,
                                          const fs::path &destination = kRoot / "d1",
                                          const fs::path &backup = kRoot / "d2") {
    vistarel::copie::TOptionsCopie options;
    for (const auto &s : set.files)
        options.FichiersACopier << QString::fromStdString(s);
    options.RepDest1 = QString::fromStdString(destination.string());
    options.RepDest2 = QString::fromStdString(backup.string());
    options.FaireCopieSauvegarde1 = !backup.empty();
    options.Renommage.Renomme = rename;
    options.Renommage.MasqueRenommage = QStringLiteral("Photo <d> <t>");
    options.VideoExtensions = QStringList{"MTS", "MOV", "MP4"};
    options.RawExtensions =
        QStringList{"RW2", "CR2", "CR3", "DNG", "NEF", "NRW", "RAF", "ORF", "SRW", "X3F"};
    return options;
}

vistarel::copie::TOnFinTraitement RunJob(const vistarel::copie::TOptionsCopie &options) {
    vistarel::copie::TOnFinTraitement report;
    vistarel::copie::TThreadCopierPhotos job(options);
    QObject::connect(&job, &vistarel::copie::TThreadCopierPhotos::FinTraitement,
                     [&](const vistarel::copie::TOnFinTraitement &r) { report = r; });
    job.start();
    job.wait();
    QCoreApplication::processEvents();
    return report;
}

// The job into d1 and d2 on the disk of the temporary folder, or into one folder of the exFAT
// drive.
void CopyJob(benchmark::State &state, const FileSet &set, bool rename, bool toExfat = false) {
    const vistarel::copie::TOptionsCopie options =
        toExfat ? JobOptions(set, rename, Exfat()->path() / "job", {}) : JobOptions(set, rename);
    for (auto _ : state) {
        state.PauseTiming();
        if (toExfat)
            FreshFolders({"job", "cp"}, Exfat()->path());
        else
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
        if (!ok) {
            // A skipped run must not time another iteration.
            state.SkipWithError("the copy job did not copy every file");
            break;
        }
    }
}

// Each source with the two copies the first run made of it, for cmp.
std::vector<std::array<std::string, 3>> &CopiedPairs() {
    static std::vector<std::array<std::string, 3>> pairs;
    return pairs;
}

// The large set copied once into d1 and d2 (outside the timing), for the reruns.
bool CopyOnce(const FileSet &set) {
    if (!CopiedPairs().empty())
        return true;
    FreshFolders({"d1", "d2"});
    const auto report = RunJob(JobOptions(set, true));
    if (!report.Termine || report.Copies.size() != qsizetype(set.files.size()))
        return false;
    for (const auto &s : set.files) {
        const QStringList copies = report.Destinations.value(QString::fromStdString(s));
        if (copies.size() != 2)
            return false;
        CopiedPairs().push_back({s, copies[0].toStdString(), copies[1].toStdString()});
    }
    return true;
}

// Outside the timing: the set copied once, then the page cache dropped.
bool PrepareRerun(benchmark::State &state, const FileSet &set) {
    state.PauseTiming();
    const bool copied = CopyOnce(set);
    if (!copied)
        state.SkipWithError("the first copy failed");
    DropCaches();
    state.ResumeTiming();
    return copied;
}

void SkipExistingJob(benchmark::State &state, const FileSet &set) {
    vistarel::copie::TOptionsCopie options = JobOptions(set, true);
    options.Renommage.ActionSiDoublon = vistarel::copie::DoublonPasDeCopie;
    for (auto _ : state) {
        if (!PrepareRerun(state, set))
            break;
        const auto report = RunJob(options);
        if (!report.Termine || report.Ignores.size() != qsizetype(set.files.size()))
            state.SkipWithError("the rerun did not find every copy");
    }
}

void CmpTwice(benchmark::State &state, const FileSet &set) {
    for (auto _ : state) {
        if (!PrepareRerun(state, set))
            break;
        for (const auto &[source, first, second] : CopiedPairs())
            if (Run({"cmp", "-s", source, first}) != 0 || Run({"cmp", "-s", source, second}) != 0)
                state.SkipWithError("cmp found a difference");
    }
}

// The reading alone, as a floor: every source and both its copies read by cat, many files
// per process (xargs), so that neither a process per file nor a compare counts.
void ReadFloor(benchmark::State &state, const FileSet &set) {
    const fs::path list = kRoot / "read-floor.list";
    for (auto _ : state) {
        if (!PrepareRerun(state, set))
            break;
        state.PauseTiming();
        {
            std::ofstream out(list, std::ios::binary);
            for (const auto &files : CopiedPairs())
                for (const auto &f : files)
                    out << f << '\0';
        }
        state.ResumeTiming();
        if (Run({"sh", "-c", "xargs -0 -a \"$1\" cat > /dev/null", "sh", list.string()}) != 0)
            state.SkipWithError("cat failed");
    }
    fs::remove(list);
}

void CpToTwoFolders(benchmark::State &state, const FileSet &set, bool withSync) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolders({"c1", "c2"});
        state.ResumeTiming();
        for (const char *folder : {"c1", "c2"}) {
            std::vector<std::string> args{"cp", "-p", "-t", (kRoot / folder).string()};
            args.insert(args.end(), set.files.begin(), set.files.end());
            if (Run(args) != 0)
                state.SkipWithError("cp failed");
        }
        if (withSync)
            ::sync();
    }
}

// cp -p of the set into a folder of the exFAT drive, then sync.
void CpSyncToExfat(benchmark::State &state, const FileSet &set) {
    const fs::path folder = Exfat()->path() / "cp";
    for (auto _ : state) {
        state.PauseTiming();
        FreshFolders({"job", "cp"}, Exfat()->path());
        state.ResumeTiming();
        std::vector<std::string> args{"cp", "-p", "-t", folder.string()};
        args.insert(args.end(), set.files.begin(), set.files.end());
        if (Run(args) != 0) {
            state.SkipWithError("cp failed");
            break;
        }
        ::sync();
    }
}

void Register() {
    const auto add = [](const char *name, auto function) {
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    };
    add("CopyJob/large", [](benchmark::State &s) { CopyJob(s, Large(), true); });
    add("Cp/large", [](benchmark::State &s) { CpToTwoFolders(s, Large(), false); });
    add("CpSync/large", [](benchmark::State &s) { CpToTwoFolders(s, Large(), true); });
    add("CopyJob/small", [](benchmark::State &s) { CopyJob(s, Small(), false); });
    add("CpSync/small", [](benchmark::State &s) { CpToTwoFolders(s, Small(), true); });
    add("SkipExisting/large", [](benchmark::State &s) { SkipExistingJob(s, Large()); });
    add("CmpTwice/large", [](benchmark::State &s) { CmpTwice(s, Large()); });
    add("ReadFloor/large", [](benchmark::State &s) { ReadFloor(s, Large()); });
    if (Exfat() && Exfat()->ready()) {
        // A user-space drive's times wander from run to run more than a disk's: each side is
        // run five times, interleaved with the other, and taken at its median.
        const auto repeated = [](const char *name, auto function) {
            benchmark::RegisterBenchmark(name, function)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(1)
                ->Repetitions(kExfatRepetitions)
                ->ReportAggregatesOnly(false);
        };
        repeated("CopyJobExfat/large",
                 [](benchmark::State &s) { CopyJob(s, ExfatLarge(), true, true); });
        repeated("CpSyncExfat/large", [](benchmark::State &s) { CpSyncToExfat(s, ExfatLarge()); });
        repeated("CopyJobExfat/small",
                 [](benchmark::State &s) { CopyJob(s, Small(), false, true); });
        repeated("CpSyncExfat/small", [](benchmark::State &s) { CpSyncToExfat(s, Small()); });
    }
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    // As in the program: videos (none here) would ask exiftool for their dates.
    CheminExifTool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (!PrepareSources()) {
        std::fprintf(stderr, "Corpus absent: set VISTAREL_CORPUS.\n");
        return 0;
    }
    Exfat() = std::make_unique<vistarel::bench::ExfatDrive>(kRoot / "exfat.img", kRoot / "exfat",
                                                            std::uintmax_t(2) << 30);
    if (!Exfat()->ready())
        std::printf("exFAT drive: not measured (%s)\n", Exfat()->whyNot().c_str());
    Register();
    // The repetitions of the exFAT benchmarks run interleaved (see Register).
    std::vector<char *> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto time = [&](const std::string &name) {
        const auto it = reporter.times.find(name + "/iterations:3/real_time");
        return it == reporter.times.end() ? -1.0 : it->second;
    };
    for (const char *set : {"large", "small"}) {
        const double ours = time(std::string("CopyJob/") + set);
        const double cpSync = time(std::string("CpSync/") + set);
        if (ours > 0 && cpSync > 0)
            std::printf("%s: copy job %.0f ms, cp -p to two folders + sync %.0f ms: ratio %.2f\n",
                        set, ours, cpSync, ours / cpSync);
    }
    const double skip = time("SkipExisting/large");
    const double cmp = time("CmpTwice/large");
    if (skip > 0 && cmp > 0)
        std::printf("large, already copied: rerun skipping existing copies %.0f ms, cmp of each "
                    "source with its two copies %.0f ms: ratio %.2f\n",
                    skip, cmp, skip / cmp);
    const double floor = time("ReadFloor/large");
    if (skip > 0 && floor > 0)
        std::printf("large, already copied: reading the same files with cat, %.0f ms: rerun / "
                    "reading %.2f\n",
                    floor, skip / floor);
    for (const char *set : {"large", "small"}) {
        const auto median = [&](const std::string &name) {
            const auto it = reporter.times.find(
                name + "/iterations:1/repeats:" + std::to_string(kExfatRepetitions) + "/real_time");
            return it == reporter.times.end() ? -1.0 : it->second;
        };
        const double ours = median(std::string("CopyJobExfat/") + set);
        const double cpSync = median(std::string("CpSyncExfat/") + set);
        if (ours > 0 && cpSync > 0)
            std::printf("exFAT drive, %s%s: copy job %.0f ms, cp -p to the same drive + sync "
                        "%.0f ms (medians of %d runs): ratio %.2f\n",
                        set, std::string(set) == "large" ? " (1 GB)" : "", ours, cpSync,
                        kExfatRepetitions, ours / cpSync);
    }
    const double cp = time("Cp/large");
    if (cp > 0 && time("CopyJob/large") > 0)
        std::printf("large: cp without sync %.0f ms, ratio job/cp %.2f\n", cp,
                    time("CopyJob/large") / cp);
    for (const char *folder : {"d1", "d2", "c1", "c2"})
        fs::remove_all(kRoot / folder);
    Exfat().reset();
    benchmark::Shutdown();
    return 0;
}
