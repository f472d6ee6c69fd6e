// Spectrogram pictures for the window: the image of a sound's short-time
// spectrum, its frequency axis, and the worker that computes the images off
// the UI thread.
//
// SpectrogramImage is the pure part (the signal library's spectrogram through
// its colour map into a QImage of device pixels, without text) and is safe on
// any thread. DrawFrequencyAxis and DrawSpectrogramTitle write text and so
// run on the UI thread.
//
// SpectrogramRenderer serves one picture. Request starts a computation on
// Qt's global thread pool and cancels the one before it; Ready is emitted on
// the renderer's thread for the newest request only, so a late result of an
// older request is dropped even when it was not cancelled in time. The job
// shares the sound with the caller (a shared pointer to a const Block), so
// the caller may let go of it at any time. A caller that writes into that
// sound gives the request its lock: the job reads the sound only while it
// holds the lock shared, and the caller writes under the exclusive lock
// (after a Cancel, so that it waits a few frames at most). The destructor
// cancels every job and waits for them; the spectrogram stops within a few
// frames of a cancel. Request, Cancel and the destructor: UI thread only.
//
// A request may carry the levels of the picture it replaces (the same
// sound, part, size and scale) and the samples changed since: only the
// columns that read them are computed again, the others taken from those
// levels, and the picture equals a fresh one pixel for pixel.
#pragma once

#include "block/Block.h"
#include "plot/Spectrogram.h"

#include <QFont>
#include <QFutureWatcher>
#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <vector>

class QPainter;

// The dB floor of the pictures: deep enough for quiet partials and tails,
// shallow enough that the noise of a recording stays dark.
constexpr double kSpectrogramFloorDb = -80.0;

struct SpectrogramRequest {
    std::shared_ptr<const Block> pSound;
    std::int32_t iBlockSize = 512;
    QSize pixels; // device pixels, each side 1 ... kMaxSpectrogramSide
    // The part of the sound pictured, as fractions of its length.
    double dFirst = 0.0;
    double dLast = 1.0;
    // Rows on a logarithmic frequency scale (FrequencyScale::For).
    bool bLogFrequency = false;
    // Held shared while pSound is read, when its owner writes into it.
    std::shared_ptr<std::shared_mutex> pSoundLock = nullptr;
    // The levels of a picture of the same request before the samples
    // vChanged (of the whole sound) changed; null: every column is computed.
    std::shared_ptr<const SpectrogramLevels> pBefore = nullptr;
    std::vector<SampleRange> vChanged = {};
};

// A spectrogram as an image, and the levels of its columns it was made
// from (at the image's rows; each column's peak over all the rows computed).
struct SpectrogramPicture {
    QImage image;
    std::shared_ptr<const SpectrogramLevels> pLevels;
};

// The spectrogram of the request as an image of request.pixels
// (Format_RGB32, time left to right, frequency bottom to top); nothing when
// *pCancel was seen true.
std::optional<SpectrogramPicture> SpectrogramImage(const SpectrogramRequest& request,
                                                   const std::atomic<bool>* pCancel = nullptr);

// The frequencies DrawFrequencyAxis labels, with their device rows (from the
// top) on a picture of logical size `size` at device pixel ratio dRatio;
// neighbours are more than two lines of `font` apart.
std::vector<FrequencyLabel> FrequencyAxisLabels(const QFont& font, const QSize& size, qreal dRatio,
                                                double dSampleRate);

// Ticks and labels of a few round frequencies along the left edge of a
// picture of logical size `size`, spanning 0 ... dSampleRate / 2 from the
// bottom to the top. The painter paints in logical pixels onto a surface of
// device pixel ratio dRatio; ticks sit on the device rows that hold their
// frequencies. Labels never overlap and stay inside the picture.
void DrawFrequencyAxis(QPainter& painter, const QSize& size, qreal dRatio, double dSampleRate);
// The same on a logarithmic scale of block size iBlockSize.
void DrawFrequencyAxis(QPainter& painter, const QSize& size, qreal dRatio, double dSampleRate,
                       std::int32_t iBlockSize, bool bLog);
// The colour legend of the dB scale: a bar at the right edge from 0 dB at
// the top to the floor at the bottom, with its ends labelled.
void DrawDecibelLegend(QPainter& painter, const QSize& size, double dFloorDb);

// The picture's title where DrawTitle puts it (top right, x = width - text
// width - 2, y = 2), in white on a dark box. UI thread.
void DrawSpectrogramTitle(QPainter& painter, int iWidth, const QString& title);

class SpectrogramRenderer : public QObject {
    Q_OBJECT
public:
    // How a request becomes an image; tests put a slower or blocking one here.
    using Compute = std::function<std::optional<SpectrogramPicture>(
        const SpectrogramRequest&, const std::atomic<bool>& cancel)>;

    explicit SpectrogramRenderer(QObject* parent = nullptr);
    explicit SpectrogramRenderer(Compute compute, QObject* parent = nullptr);
    ~SpectrogramRenderer() override;

    SpectrogramRenderer(const SpectrogramRenderer&) = delete;
    SpectrogramRenderer& operator=(const SpectrogramRenderer&) = delete;

    // Starts computing request and returns its generation, larger than any
    // before; earlier requests are cancelled and their results dropped.
    std::uint64_t Request(SpectrogramRequest request);
    // Cancels every request; none of them will be reported.
    void Cancel();
    // The newest request has not been reported yet.
    bool Pending() const { return m_bPending; }
    // Jobs still running, cancelled ones included.
    std::size_t RunningJobs() const { return m_vJobs.size(); }

signals:
    void Ready(std::uint64_t generation, const SpectrogramPicture& picture);

private:
    using Watcher = QFutureWatcher<std::optional<SpectrogramPicture>>;
    struct Job {
        std::uint64_t iGeneration = 0;
        std::shared_ptr<std::atomic<bool>> pCancel;
        Watcher* pWatcher = nullptr; // a child of the renderer
    };

    void Finished(Watcher* watcher);
    void CancelJobs();

    Compute m_Compute;
    std::uint64_t m_iGeneration = 0;
    bool m_bPending = false;
    std::vector<Job> m_vJobs;
};
