// Thumbnails of picture files made on worker threads, for the video stills window: what the
// closed video-thumbnail library did on Windows. A listing is a numbered batch of requests;
// starting a new listing drops whatever the old one still had to deliver, on both sides:
// pending work is skipped and a thumbnail of an old listing that still arrives is dropped.
// JPEGs are decoded with the codec's DCT scaling to the smallest size that still fills the
// thumbnail.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <cstdint>

namespace vistarel::platform {

// What the processors are: counted from Linux's topology files, the logical count from the
// standard library when those are missing.
struct LogicalProcessorSummary {
    int LogicalProcessorCount = 0;
    int NumaNodeCount = 0;
    int ProcessorCoreCount = 0;
    int ProcessorL1CacheCount = 0;
    int ProcessorL2CacheCount = 0;
    int ProcessorL3CacheCount = 0;
    int ProcessorPackageCount = 0;
};
// Read from a sysfs root ("/sys/devices/system" on a running system; a test gives its own).
LogicalProcessorSummary ReadLogicalProcessorSummary(const QString &systemRoot);
// The machine's, read once for the whole run.
const LogicalProcessorSummary &ProcessorSummary();
// The thumbnailer's worker count for this machine: one less than the cores, at least 1.
int ThumbnailWorkerCount();

class Thumbnailer : public QObject {
    Q_OBJECT
public:
    explicit Thumbnailer(int workerThreads, QObject *parent = nullptr);
    // Drops the pending requests and waits for the ones under way.
    ~Thumbnailer() override;

    // Starts a new listing; returns its number.
    std::uint64_t Clear();
    std::uint64_t Listing() const { return listing_; }
    // Queues one thumbnail of the file, fitted into `size` (never enlarged).
    void AddFileName(const QString &path, int thumbnailId, QSize size);
    // Waits until every queued request is done (tests).
    void WaitForDone() { pool_.waitForDone(); }
    int WorkerCount() const { return pool_.maxThreadCount(); }

signals:
    // On this object's thread, only for the current listing; a null image when the file
    // could not be read.
    void ThumbnailArrived(std::uint64_t listing, int thumbnailId, const QImage &image);

private:
    void Deliver(std::uint64_t listing, int thumbnailId, const QImage &image);

    QThreadPool pool_;
    std::atomic<std::uint64_t> listing_{0};
};

} // namespace vistarel::platform
