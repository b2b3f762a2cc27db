/*
 * Counts processors, cores and caches from sysfs to size a thread pool, and decodes thumbnails on
 * that pool. Each job carries the listing number current when it was queued. Clear and the
 * destructor raise that number, so older jobs stop at their next check and their late results are
 * dropped in Deliver, which runs on the object's own thread through a queued call.
 */
#include "platform/thumbnailer.h"

#include "platform/jpeg.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSet>

#include <algorithm>
#include <thread>

namespace vistarel::platform {

namespace {

QString ReadLine(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readLine()).trimmed();
}

} // namespace

LogicalProcessorSummary ReadLogicalProcessorSummary(const QString &root) {
    LogicalProcessorSummary s;
    const QDir cpus(root + QStringLiteral("/cpu"));
    QSet<QString> cores, packages, caches[4];
    for (const QString &name :
         cpus.entryList({QStringLiteral("cpu[0-9]*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString cpu = cpus.filePath(name);
        const QString package = ReadLine(cpu + QStringLiteral("/topology/physical_package_id"));
        const QString core = ReadLine(cpu + QStringLiteral("/topology/core_id"));
        // A processor folder without topology, as for one that is offline, is not counted.
        if (package.isEmpty() && core.isEmpty() &&
            !QDir(cpu + QStringLiteral("/topology")).exists())
            continue;
        ++s.LogicalProcessorCount;
        // Core ids repeat from one package to the next, so the key joins both: "0/1" and "1/1" are
        // two cores.
        cores.insert(package + QLatin1Char('/') + core);
        packages.insert(package);
        const QDir cache(cpu + QStringLiteral("/cache"));
        for (const QString &index :
             cache.entryList({QStringLiteral("index[0-9]*")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
            const int level = ReadLine(cache.filePath(index) + QStringLiteral("/level")).toInt();
            // The level indexes caches[4], so this check also keeps the index in bounds; slot 0
            // stays unused.
            if (level < 1 || level > 3)
                continue;
            // One cache is seen from every processor sharing it: named by its sharers.
            caches[level].insert(
                ReadLine(cache.filePath(index) + QStringLiteral("/type")) + QLatin1Char(':') +
                ReadLine(cache.filePath(index) + QStringLiteral("/shared_cpu_list")));
        }
    }
    s.ProcessorCoreCount = int(cores.size());
    s.ProcessorPackageCount = int(packages.size());
    s.ProcessorL1CacheCount = int(caches[1].size());
    s.ProcessorL2CacheCount = int(caches[2].size());
    s.ProcessorL3CacheCount = int(caches[3].size());
    s.NumaNodeCount = int(QDir(root + QStringLiteral("/node"))
                              .entryList({QStringLiteral("node[0-9]*")}, QDir::Dirs)
                              .size());
    // With no usable sysfs entry, each hardware thread counts as a core in a single package, and
    // the cache counts stay 0. hardware_concurrency may return 0, hence the minimum of 1.
    if (s.LogicalProcessorCount == 0) {
        s.LogicalProcessorCount = int(std::max(1u, std::thread::hardware_concurrency()));
        s.ProcessorCoreCount = s.LogicalProcessorCount;
        s.ProcessorPackageCount = 1;
    }
    s.NumaNodeCount = std::max(1, s.NumaNodeCount);
    return s;
}

const LogicalProcessorSummary &ProcessorSummary() {
    static const LogicalProcessorSummary summary =
        ReadLogicalProcessorSummary(QStringLiteral("/sys/devices/system"));
    return summary;
}

int ThumbnailWorkerCount() {
    // Eight cores give seven workers; a single core still gives one.
    return std::max(1, ProcessorSummary().ProcessorCoreCount - 1);
}

Thumbnailer::Thumbnailer(int workerThreads, QObject *parent) : QObject(parent) {
    pool_.setMaxThreadCount(std::max(1, workerThreads));
}

Thumbnailer::~Thumbnailer() {
    // Jobs capture this, so the destructor must wait for those already running; the new number
    // lets them leave early.
    ++listing_;
    pool_.clear();
    pool_.waitForDone();
}

// Drops the queued jobs and returns the new listing number, which ThumbnailArrived carries for
// files added from now on.
std::uint64_t Thumbnailer::Clear() {
    pool_.clear();
    return ++listing_;
}

void Thumbnailer::AddFileName(const QString &path, int thumbnailId, QSize size) {
    const std::uint64_t listing = listing_;
    pool_.start([this, path, thumbnailId, size, listing] {
        if (listing != listing_)
            return;
        QImage image;
        vistarel::jpeg::Decoded decoded;
        vistarel::jpeg::DecodeOptions options;
        // The smallest DCT reduction that still fills the thumbnail.
        QImageReader reader(path);
        const QSize full = reader.size();
        // For a 160x120 thumbnail of a 1000x800 picture, 8 gives 125x100, too small, and 4 gives
        // 250x200, which is taken. If the size is unknown or the picture is smaller than the
        // thumbnail, the default divisor stays.
        for (int d : {8, 4, 2, 1})
            if (full.isValid() && full.width() / d >= size.width() &&
                full.height() / d >= size.height()) {
                options.divisor = d;
                break;
            }
        if (vistarel::jpeg::DecodeFile(path, decoded, options))
            image = decoded.image;
        else
            image = reader.read();
        // Pictures are only ever shrunk: 250x200 becomes 150x120 in a 160x120 box. A null image,
        // when both decoders fail, is still delivered.
        if (!image.isNull() && (image.width() > size.width() || image.height() > size.height()))
            image = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (listing != listing_)
            return;
        QMetaObject::invokeMethod(
            this, [this, listing, thumbnailId, image] { Deliver(listing, thumbnailId, image); },
            Qt::QueuedConnection);
    });
}

void Thumbnailer::Deliver(std::uint64_t listing, int thumbnailId, const QImage &image) {
    // Checked again here because Clear may run while the queued call waits in the event loop.
    if (listing == listing_)
        emit ThumbnailArrived(listing, thumbnailId, image);
}

} // namespace vistarel::platform
