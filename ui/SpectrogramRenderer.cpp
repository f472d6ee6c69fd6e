#include "ui/SpectrogramRenderer.h"

#include "plot/ColorMap.h"
#include "plot/FrequencyScale.h"
#include "plot/Spectrogram.h"

#include <QFontMetrics>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// The samples a request pictures: the part its fractions select, of at
// least two samples, or the whole sound.
SampleRange PartOf(const Block& sound, double dFirst, double dLast) {
    if ((dFirst <= 0.0 && dLast >= 1.0) || sound.GetSize() <= 1) {
        return {0, sound.GetSize()};
    }
    const double steps = sound.GetSize() - 1;
    const auto first =
        static_cast<std::int64_t>(std::clamp(std::floor(dFirst * steps), 0.0, steps - 1));
    const auto last = static_cast<std::int64_t>(
        std::clamp(std::ceil(dLast * steps), static_cast<double>(first) + 1.0, steps));
    return {first, last + 1};
}

// The columns of the part's picture that read the samples changed (of the
// whole sound), in order and apart from each other.
std::vector<ColumnRange> ColumnsToCompute(const std::vector<SampleRange>& vChanged,
                                          SampleRange part, std::int32_t iBlockSize,
                                          std::int32_t iWidth) {
    std::vector<ColumnRange> columns;
    for (const SampleRange& changed : vChanged) {
        const SampleRange inPart{std::max(changed.first, part.first) - part.first,
                                 std::min(changed.end, part.end) - part.first};
        const ColumnRange reading =
            SpectrogramColumnsReading(part.end - part.first, iBlockSize, iWidth, inPart);
        if (!reading.Empty()) {
            columns.push_back(reading);
        }
    }
    std::sort(columns.begin(), columns.end(),
              [](const ColumnRange& a, const ColumnRange& b) { return a.first < b.first; });
    std::vector<ColumnRange> joined;
    for (const ColumnRange& range : columns) {
        if (!joined.empty() && range.first <= joined.back().end) {
            joined.back().end = std::max(joined.back().end, range.end);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

} // namespace

std::optional<SpectrogramPicture> SpectrogramImage(const SpectrogramRequest& request,
                                                   const std::atomic<bool>* pCancel) {
    const Block& sound = *request.pSound;
    std::shared_lock<std::shared_mutex> reading;
    if (request.pSoundLock) {
        reading = std::shared_lock(*request.pSoundLock);
    }
    // A part seen closer is computed from its samples alone, in place.
    const SampleRange part = PartOf(sound, request.dFirst, request.dLast);
    const std::int32_t width = request.pixels.width();
    const std::int32_t height = request.pixels.height();
    // A logarithmic scale is resampled from a linear grid fine enough for
    // its lowest rows: a row per bin. rows[y] is the row of that grid that
    // row y shows, both counted from the top.
    const std::int32_t linearHeight =
        request.bLogFrequency
            ? std::clamp(request.iBlockSize / 2, height, std::max(height, kMaxSpectrogramSide / 4))
            : height;
    std::vector<std::int32_t> rows;
    if (request.bLogFrequency && sound.Delta() > 0.0) {
        const FrequencyScale scale =
            FrequencyScale::For(1.0 / sound.Delta(), request.iBlockSize, true);
        const FrequencyScale linear = FrequencyScale::For(1.0 / sound.Delta(), 0, false);
        rows.resize(static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y) {
            rows[y] = linear.RowOf(scale.FrequencyAt((height - y - 0.5) / height), linearHeight);
        }
    }

    // The picture before the change keeps every column that does not read
    // a changed sample.
    const SpectrogramLevels* before = request.pBefore.get();
    const bool patch =
        before && before->iFirst == 0 && before->Columns() == width && before->iHeight == height;
    SpectrogramLevels levels;
    std::vector<ColumnRange> columns;
    if (patch) {
        levels = *before;
        columns = ColumnsToCompute(request.vChanged, part, request.iBlockSize, width);
    } else {
        columns = {{0, width}};
    }
    for (const ColumnRange& range : columns) {
        std::optional<SpectrogramLevels> computed = SpectrogramColumns(
            sound, part, request.iBlockSize, width, linearHeight, range, pCancel);
        if (!computed) {
            return std::nullopt;
        }
        if (!patch && rows.empty()) {
            levels = std::move(*computed);
            break;
        }
        if (!patch) {
            levels.iHeight = height;
            levels.vLevels.resize(static_cast<std::size_t>(width) * height);
            levels.vPeak.resize(static_cast<std::size_t>(width));
        }
        for (std::int32_t c = range.first; c < range.end; ++c) {
            levels.vPeak[static_cast<std::size_t>(c)] =
                computed->vPeak[static_cast<std::size_t>(c - range.first)];
            const float* from = computed->Column(c);
            float* to = levels.Column(c);
            if (rows.empty()) {
                std::copy_n(from, height, to);
            } else {
                for (std::int32_t y = 0; y < height; ++y) {
                    to[y] = from[rows[static_cast<std::size_t>(y)]];
                }
            }
        }
    }
    reading = {};

    const SpectrogramGrid grid =
        RelativeSpectrogram(levels, kSpectrogramFloorDb, 0.5 / sound.Delta(),
                            static_cast<double>(part.end - part.first) * sound.Delta());
    const std::vector<std::uint32_t> rgb = SpectrogramPixels(grid);
    QImage image(grid.iWidth, grid.iHeight, QImage::Format_RGB32);
    if (image.isNull()) {
        throw std::bad_alloc();
    }
    for (std::int32_t y = 0; y < grid.iHeight; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::uint32_t* source = rgb.data() + static_cast<std::size_t>(y) * grid.iWidth;
        for (std::int32_t x = 0; x < grid.iWidth; ++x) {
            line[x] = 0xFF000000u | source[x];
        }
    }
    return SpectrogramPicture{std::move(image),
                              std::make_shared<const SpectrogramLevels>(std::move(levels))};
}

namespace {

// A dark, half-transparent box under light text: readable on every colour
// of the map while the spectrogram still shows through. Rounded corners
// that lie outside the picture are cut off, so a box at an edge reads as
// a tab.
void DrawChip(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(box, 3, 3);
    painter.restore();
}

} // namespace

std::vector<FrequencyLabel> FrequencyAxisLabels(const QFont& font, const QSize& size, qreal dRatio,
                                                double dSampleRate) {
    // Font metrics are logical and label rows are device pixels, hence the ratio below: text 16
    // high at ratio 1.5 gives a spacing of 2.5 * 16 * 1.5 = 60 rows.
    const int textHeight = QFontMetrics(font).height();
    const auto deviceHeight = static_cast<std::int32_t>(std::lround(size.height() * dRatio));
    if (deviceHeight < 1 || textHeight < 1) {
        return {};
    }
    // Well over a text height apart: a few labels that read as a scale, not
    // as a list.
    const auto spacing = static_cast<std::int32_t>(std::ceil(2.5 * textHeight * dRatio));
    return FrequencyLabels(deviceHeight, dSampleRate, std::max(spacing, 1));
}

void DrawFrequencyAxis(QPainter& painter, const QSize& size, qreal dRatio, double dSampleRate) {
    // The block size matters only to the logarithmic scale, so 0 is as good as any here.
    DrawFrequencyAxis(painter, size, dRatio, dSampleRate, 0, false);
}

void DrawFrequencyAxis(QPainter& painter, const QSize& size, qreal dRatio, double dSampleRate,
                       std::int32_t iBlockSize, bool bLog) {
    constexpr int kTick = 5;
    constexpr int kPadding = 3;
    const QFontMetrics metrics(painter.font());
    const int textHeight = metrics.height();
    std::vector<FrequencyLabel> labels;
    if (bLog) {
        const auto deviceHeight = static_cast<std::int32_t>(std::lround(size.height() * dRatio));
        const auto spacing = static_cast<std::int32_t>(std::ceil(2.5 * textHeight * dRatio));
        labels = LogFrequencyLabels(
            deviceHeight, FrequencyScale::For(dSampleRate, iBlockSize, true), std::max(spacing, 1));
    } else {
        labels = FrequencyAxisLabels(painter.font(), size, dRatio, dSampleRate);
    }

    painter.save();
    // The tick is a whole number of device pixels: ratio 1.5 rounds to 2, which is 1.33 logical
    // pixels.
    const qreal tickHeight = std::max(1.0, std::round(dRatio)) / dRatio;
    for (const FrequencyLabel& label : labels) {
        const QString text = QString::fromStdString(label.strText);
        const qreal rowTop = label.iRow / dRatio;
        const int boxHeight = textHeight + 2;
        const int boxWidth = kTick + kPadding + metrics.horizontalAdvance(text) + kPadding;
        // Centred on the tick, moved inside the picture at the edges.
        const qreal centre = rowTop + tickHeight / 2;
        const qreal boxTop = std::clamp(centre - boxHeight / 2.0, 0.0,
                                        static_cast<qreal>(size.height() - boxHeight));
        // The top is snapped to a device row, which keeps the box from straddling two.
        const QRectF box(0, std::round(boxTop * dRatio) / dRatio, boxWidth, boxHeight);

        DrawChip(painter, box.adjusted(-4, 0, 0, 0));
        painter.fillRect(QRectF(0, rowTop, kTick, tickHeight), Qt::white);
        painter.setPen(Qt::white);
        painter.drawText(box.adjusted(kTick + kPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         text);
    }
    painter.restore();
}

void DrawDecibelLegend(QPainter& painter, const QSize& size, double dFloorDb) {
    const QFontMetrics metrics(painter.font());
    constexpr int kBar = 8;
    // Below the title, above the bottom edge.
    const int top = metrics.height() + 8;
    const int bottom = size.height() - 4;
    // Both texts need room above one another; a lower picture goes without the legend.
    if (bottom - top < 2 * metrics.height() + 4) {
        return;
    }
    const QString upper = "0 dB";
    const QString lower = QString::number(dFloorDb, 'f', 0) + " dB";
    const int textWidth =
        std::max(metrics.horizontalAdvance(upper), metrics.horizontalAdvance(lower));
    // The bar ends 3 pixels from the right edge. The text ends 4 pixels before the bar, and the
    // chip reaches 4 pixels beyond the text.
    const int bar = size.width() - kBar - 3;
    DrawChip(painter,
             QRectF(bar - textWidth - 8, top - 2, textWidth + kBar + 12, bottom - top + 4));
    for (int y = top; y < bottom; ++y) {
        // With top 24 and bottom 124, row 24 gives 1 and row 123 gives 1 - 99 / 99 = 0, so both
        // ends of the map are shown.
        const double unit = 1.0 - static_cast<double>(y - top) / std::max(1, bottom - top - 1);
        painter.fillRect(QRect(bar, y, kBar, 1), QColor::fromRgb(ColorMapRgb(unit)));
    }
    painter.save();
    painter.setPen(Qt::white);
    painter.drawText(QRect(bar - textWidth - 4, top, textWidth, metrics.height()),
                     Qt::AlignRight | Qt::AlignTop, upper);
    painter.drawText(
        QRect(bar - textWidth - 4, bottom - metrics.height(), textWidth, metrics.height()),
        Qt::AlignRight | Qt::AlignBottom, lower);
    painter.restore();
}

void DrawSpectrogramTitle(QPainter& painter, int iWidth, const QString& title) {
    const QFontMetrics metrics(painter.font());
    const int x = iWidth - metrics.horizontalAdvance(title) - 2;
    constexpr int y = 2;
    // The box starts at -3 and ends 4 pixels past the right edge, which leaves only its lower left
    // corner rounded.
    DrawChip(painter, QRectF(x - 4, y - 5, iWidth - x + 8, metrics.height() + 6));
    painter.save();
    painter.setPen(Qt::white);
    // drawText takes the baseline here, so the ascent is added to put the top of the text at y.
    painter.drawText(QPoint(x, y + metrics.ascent()), title);
    painter.restore();
}

SpectrogramRenderer::SpectrogramRenderer(QObject* parent)
    : SpectrogramRenderer(
          [](const SpectrogramRequest& request, const std::atomic<bool>& cancel) {
              return SpectrogramImage(request, &cancel);
          },
          parent) {}

// compute runs on pool threads, and a cancelled call may still be running when the next begins, so
// it must bear parallel calls.
SpectrogramRenderer::SpectrogramRenderer(Compute compute, QObject* parent)
    : QObject(parent), m_Compute(std::move(compute)) {}

SpectrogramRenderer::~SpectrogramRenderer() {
    // All flags go up before the first wait, so the jobs wind down together. Each watcher is then
    // disconnected, so that Finished is not called on a renderer being destroyed.
    CancelJobs();
    for (const Job& job : m_vJobs) {
        job.pWatcher->disconnect(this);
        job.pWatcher->waitForFinished();
    }
}

std::uint64_t SpectrogramRenderer::Request(SpectrogramRequest request) {
    CancelJobs();
    Job job;
    job.iGeneration = ++m_iGeneration;
    job.pCancel = std::make_shared<std::atomic<bool>>(false);
    job.pWatcher = new Watcher(this);
    // Connected before setFuture, or a job that ends quickly could finish unnoticed.
    connect(job.pWatcher, &Watcher::finished, this,
            [this, watcher = job.pWatcher] { Finished(watcher); });
    // The lambda owns its copies of the function, the request and the flag, so a later request
    // cannot change what a running job reads.
    job.pWatcher->setFuture(
        QtConcurrent::run([compute = m_Compute, request = std::move(request),
                           cancel = job.pCancel] { return compute(request, *cancel); }));
    m_vJobs.push_back(job);
    m_bPending = true;
    return job.iGeneration;
}

// Returns without waiting: the jobs stay listed until their watchers report.
void SpectrogramRenderer::Cancel() {
    CancelJobs();
    // No job carries this generation, so whatever is still running is dropped.
    ++m_iGeneration;
    m_bPending = false;
}

void SpectrogramRenderer::CancelJobs() {
    for (const Job& job : m_vJobs) {
        // Only a signal to stop; the computation ends when it next looks at the flag.
        job.pCancel->store(true);
    }
}

void SpectrogramRenderer::Finished(Watcher* watcher) {
    const auto it = std::find_if(m_vJobs.begin(), m_vJobs.end(),
                                 [watcher](const Job& job) { return job.pWatcher == watcher; });
    if (it == m_vJobs.end()) {
        return;
    }
    const std::uint64_t generation = it->iGeneration;
    m_vJobs.erase(it);
    // Deleting a sender inside its own signal is not allowed; later is.
    watcher->deleteLater();
    if (generation != m_iGeneration) {
        return;
    }
    m_bPending = false;
    // Rethrows what the computation threw, so that it reaches the user.
    const std::optional<SpectrogramPicture> picture = watcher->result();
    if (picture) {
        emit Ready(generation, *picture);
    }
}
