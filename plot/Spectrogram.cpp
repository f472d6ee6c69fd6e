#include "plot/Spectrogram.h"

#include "fft/BLOFFT.h"
#include "plot/ColorMap.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numbers>

namespace {

using Index = std::int64_t;

// Where the frames sit: frame k is centred on sample first + k * hop.
struct FrameLayout {
    Index length; // samples in the sound
    Index hop;
    Index count;
    Index first;

    FrameLayout(Index iLength, Index iBlockSize)
        : length(iLength), hop(iBlockSize / 2), count((iLength - 1) / hop + 1),
          first(((iLength - 1) - (count - 1) * hop) / 2) {}

    Index Centre(Index k) const { return first + k * hop; }
    // The first frame whose centre is at or after sample s.
    Index FirstAtOrAfter(Index s) const {
        return s <= first ? 0 : std::min(count, (s - first + hop - 1) / hop);
    }
    // Columns of at least one hop take the maximum over their frames.
    bool WideColumns(std::int32_t iWidth) const {
        return length >= static_cast<Index>(iWidth) * hop;
    }

    // The frames column c of iWidth reads, first ... end - 1: those centred
    // in it when columns are wide, else the two around its centre (one at
    // the last frame), weight w of the second.
    struct Frames {
        Index first;
        Index end;
        double weight;
    };
    Frames OfColumn(std::int32_t c, std::int32_t iWidth) const {
        if (WideColumns(iWidth)) {
            return {FirstAtOrAfter(c * length / iWidth), FirstAtOrAfter((c + 1) * length / iWidth),
                    0.0};
        }
        const double centre = (c + 0.5) * static_cast<double>(length) / iWidth - 0.5;
        const double u =
            std::clamp((centre - static_cast<double>(first)) / static_cast<double>(hop), 0.0,
                       static_cast<double>(count - 1));
        const auto k = std::min(static_cast<Index>(u), count - 1);
        return {k, std::min(k + 2, count), u - static_cast<double>(k)};
    }
};

// How the h + 1 power bins of a frame become iHeight rows (j from the bottom).
class RowMap {
public:
    RowMap(std::int32_t h, std::int32_t iHeight) : m_h(h), m_iHeight(iHeight) {
        if (h >= iHeight) {
            // Bin b belongs to row floor(b * iHeight / h), the row FrequencyRow
            // gives for its frequency; the Nyquist bin joins the top row.
            m_vFirstBin.resize(static_cast<std::size_t>(iHeight) + 1);
            for (std::int32_t j = 0; j < iHeight; ++j) {
                m_vFirstBin[j] =
                    static_cast<std::int32_t>((static_cast<Index>(j) * h + iHeight - 1) / iHeight);
            }
            m_vFirstBin[iHeight] = h + 1;
            return;
        }
        // Fewer bins than rows: each row samples the bins at its centre
        // frequency, between bin m_vLow[j] and the next.
        m_vLow.resize(static_cast<std::size_t>(iHeight));
        m_vWeight.resize(static_cast<std::size_t>(iHeight));
        for (std::int32_t j = 0; j < iHeight; ++j) {
            const double p = (j + 0.5) * h / iHeight;
            m_vLow[j] = static_cast<std::int32_t>(p);
            m_vWeight[j] = p - m_vLow[j];
        }
    }

    void Reduce(const double* pPower, double* pRows) const {
        if (m_h >= m_iHeight) {
            for (std::int32_t j = 0; j < m_iHeight; ++j) {
                pRows[j] = *std::max_element(pPower + m_vFirstBin[j], pPower + m_vFirstBin[j + 1]);
            }
            return;
        }
        for (std::int32_t j = 0; j < m_iHeight; ++j) {
            const double w = m_vWeight[j];
            pRows[j] = (1.0 - w) * pPower[m_vLow[j]] + w * pPower[m_vLow[j] + 1];
        }
    }

private:
    std::int32_t m_h;
    std::int32_t m_iHeight;
    std::vector<std::int32_t> m_vFirstBin;
    std::vector<std::int32_t> m_vLow;
    std::vector<double> m_vWeight;
};

// Analyses frames on demand. Rows() keeps the rows of the last two frames,
// which is all a left-to-right sweep over narrow columns asks for again.
class FrameSource {
public:
    // The sound is pSamples[0 ... iLength - 1], dDelta seconds apart.
    FrameSource(const double* pSamples, Index iLength, double dDelta, std::int32_t iBlockSize,
                std::int32_t iHeight, const std::atomic<bool>* pCancel)
        : m_pSamples(pSamples), m_dDelta(dDelta), m_layout(iLength, iBlockSize), m_iN(iBlockSize),
          m_rowMap(iBlockSize / 2, iHeight), m_frame(iBlockSize),
          m_vWindow(static_cast<std::size_t>(iBlockSize)),
          m_vPower(static_cast<std::size_t>(iBlockSize / 2 + 1)), m_pCancel(pCancel),
          m_iCheckEvery(std::max(1, 8192 / iBlockSize)) {
        // The periodic Hann window, the morph's frame window too.
        for (std::int32_t n = 0; n < m_iN; ++n) {
            m_vWindow[n] = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * n / m_iN));
        }
        for (Slot& slot : m_slots) {
            slot.vRows.resize(static_cast<std::size_t>(iHeight));
        }
    }

    const FrameLayout& Layout() const { return m_layout; }
    std::int32_t BinCount() const { return m_iN / 2 + 1; }
    void Reduce(const double* pPower, double* pRows) const { m_rowMap.Reduce(pPower, pRows); }

    // Power of bins 0 ... N/2 of frame k, valid until the next call; null
    // once cancelled.
    const double* Power(Index k) {
        // The first frame checks too, so a short sound sees an early cancel.
        if (m_iFrames++ % m_iCheckEvery == 0) {
            m_bCancelled =
                m_bCancelled || (m_pCancel && m_pCancel->load(std::memory_order_relaxed));
        }
        if (m_bCancelled) {
            return nullptr;
        }
        Analyze(k);
        return m_vPower.data();
    }

    // Rows of frame k, bottom row first; null once cancelled.
    const double* Rows(Index k) {
        for (const Slot& slot : m_slots) {
            if (slot.k == k) {
                return slot.vRows.data();
            }
        }
        const double* power = Power(k);
        if (!power) {
            return nullptr;
        }
        // Frames are asked for in ascending order: replacing the older slot
        // keeps frame k while frame k + 1 is computed.
        Slot& slot = m_slots[0].k < m_slots[1].k ? m_slots[0] : m_slots[1];
        slot.k = k;
        Reduce(power, slot.vRows.data());
        return slot.vRows.data();
    }

private:
    struct Slot {
        Index k = -1;
        std::vector<double> vRows;
    };

    void Analyze(Index k) {
        const Index start = m_layout.Centre(k) - m_iN / 2;
        const Index from = std::max<Index>(0, start);
        const Index to = std::min<Index>(m_layout.length, start + m_iN);
        double* x = m_frame.Data();
        std::fill(x, x + m_iN, 0.0);
        std::transform(m_pSamples + from, m_pSamples + to, m_vWindow.data() + (from - start),
                       x + (from - start), std::multiplies<>());
        m_frame.Domain() = dmTime;
        m_frame.Delta() = m_dDelta;
        ForwardFFT(m_frame);
        // Our own power instead of ToPower, which adds the Nyquist term to
        // DC and would show a tone at fN as one at 0 Hz.
        const std::int32_t h = m_iN / 2;
        m_vPower[0] = x[0] * x[0];
        for (std::int32_t b = 1; b < h; ++b) {
            m_vPower[b] = x[b] * x[b] + x[h + b] * x[h + b];
        }
        m_vPower[h] = x[h] * x[h];
    }

    const double* m_pSamples;
    double m_dDelta;
    FrameLayout m_layout;
    std::int32_t m_iN;
    RowMap m_rowMap;
    Block m_frame;
    std::vector<double> m_vWindow;
    std::vector<double> m_vPower;
    Slot m_slots[2];
    const std::atomic<bool>* m_pCancel;
    std::int32_t m_iCheckEvery;
    Index m_iFrames = 0;
    bool m_bCancelled = false;
};

// Fills column c with powers, bottom row first, into pColumn; false once
// cancelled. vBins is scratch of the source's BinCount().
bool FillColumn(FrameSource& source, std::int32_t c, std::int32_t iWidth, std::int32_t iHeight,
                std::vector<double>& vBins, double* pColumn) {
    const FrameLayout& layout = source.Layout();
    const FrameLayout::Frames frames = layout.OfColumn(c, iWidth);
    if (layout.WideColumns(iWidth)) {
        // Columns of at least one hop hold one frame centre or more. Taking
        // the maximum over the bins first and mapping to rows once is the
        // same as the maximum over the frames' rows when bins are combined
        // by their maximum, and no less when rows interpolate.
        std::fill(vBins.begin(), vBins.end(), 0.0);
        for (Index k = frames.first; k < frames.end; ++k) {
            const double* power = source.Power(k);
            if (!power) {
                return false;
            }
            for (std::size_t b = 0; b < vBins.size(); ++b) {
                vBins[b] = std::max(vBins[b], power[b]);
            }
        }
        source.Reduce(vBins.data(), pColumn);
        return true;
    }
    // Narrow columns: interpolate between the frames around the centre.
    const double* left = source.Rows(frames.first);
    const double* right = frames.end - frames.first > 1 ? source.Rows(frames.first + 1) : left;
    if (!left || !right) {
        return false;
    }
    const double w = frames.weight;
    for (std::int32_t j = 0; j < iHeight; ++j) {
        pColumn[j] = (1.0 - w) * left[j] + w * right[j];
    }
    return true;
}

void CheckPicture(std::int32_t iBlockSize, std::int32_t iWidth, std::int32_t iHeight) {
    BLOCK_ASSERT(iBlockSize >= 16 && iBlockSize <= 65536 && (iBlockSize & (iBlockSize - 1)) == 0);
    BLOCK_ASSERT(iWidth >= 1 && iWidth <= kMaxSpectrogramSide);
    BLOCK_ASSERT(iHeight >= 1 && iHeight <= kMaxSpectrogramSide);
}

} // namespace

std::optional<SpectrogramLevels> SpectrogramColumns(const Block& bSound, SampleRange part,
                                                    std::int32_t iBlockSize, std::int32_t iWidth,
                                                    std::int32_t iHeight, ColumnRange columns,
                                                    const std::atomic<bool>* pCancel) {
    CheckPicture(iBlockSize, iWidth, iHeight);
    BLOCK_ASSERT(bSound.Domain() == dmTime);
    BLOCK_ASSERT(bSound.Delta() > 0.0 && std::isfinite(bSound.Delta()));
    BLOCK_ASSERT(part.first >= 0 && part.first <= part.end && part.end <= bSound.GetSize());
    BLOCK_ASSERT(columns.first >= 0 && columns.first <= columns.end && columns.end <= iWidth);

    SpectrogramLevels levels;
    levels.iFirst = columns.first;
    levels.iHeight = iHeight;
    const std::int32_t count = columns.end - columns.first;
    levels.vLevels.assign(static_cast<std::size_t>(count) * static_cast<std::size_t>(iHeight),
                          -INFINITY);
    levels.vPeak.assign(static_cast<std::size_t>(count), -INFINITY);
    if (part.Empty() || count == 0) {
        return levels;
    }

    // 10 log10(power); -inf for silence. log2 is several times faster than
    // log10 here.
    constexpr double kDbPerDoubling = 10.0 * std::numbers::ln2 / std::numbers::ln10;
    FrameSource source(bSound.Data() + part.first, part.end - part.first, bSound.Delta(),
                       iBlockSize, iHeight, pCancel);
    std::vector<double> bins(static_cast<std::size_t>(source.BinCount()));
    std::vector<double> column(static_cast<std::size_t>(iHeight));
    for (std::int32_t c = columns.first; c < columns.end; ++c) {
        if (!FillColumn(source, c, iWidth, iHeight, bins, column.data())) {
            return std::nullopt;
        }
        float* out = levels.Column(c);
        float loudest = -INFINITY;
        for (std::int32_t j = 0; j < iHeight; ++j) {
            const auto level = static_cast<float>(kDbPerDoubling * std::log2(column[j]));
            out[iHeight - 1 - j] = level;
            loudest = level > loudest ? level : loudest;
        }
        levels.vPeak[static_cast<std::size_t>(c - columns.first)] = loudest;
    }
    return levels;
}

ColumnRange SpectrogramColumnsReading(std::int64_t iLength, std::int32_t iBlockSize,
                                      std::int32_t iWidth, SampleRange changed) {
    CheckPicture(iBlockSize, iWidth, 1);
    changed.first = std::max<Index>(changed.first, 0);
    changed.end = std::min<Index>(changed.end, iLength);
    if (changed.Empty()) {
        return {};
    }
    const FrameLayout layout(iLength, iBlockSize);
    const Index half = iBlockSize / 2;
    ColumnRange reading{iWidth, 0};
    // A column's frames lie in order, so its samples are those from the
    // window of its first frame to that of its last.
    for (std::int32_t c = 0; c < iWidth; ++c) {
        const FrameLayout::Frames frames = layout.OfColumn(c, iWidth);
        if (frames.end > frames.first && layout.Centre(frames.first) - half < changed.end &&
            layout.Centre(frames.end - 1) + half > changed.first) {
            reading.first = std::min(reading.first, c);
            reading.end = c + 1;
        }
    }
    return reading.Empty() ? ColumnRange{} : reading;
}

SpectrogramGrid RelativeSpectrogram(const SpectrogramLevels& levels, double dFloorDb,
                                    double dNyquist, double dSeconds) {
    BLOCK_ASSERT(dFloorDb < 0.0 && std::isfinite(dFloorDb));
    BLOCK_ASSERT(levels.iFirst == 0 && levels.Columns() >= 1 && levels.iHeight >= 1);
    SpectrogramGrid grid;
    grid.iWidth = levels.Columns();
    grid.iHeight = levels.iHeight;
    grid.dFloorDb = dFloorDb;
    grid.dNyquist = dNyquist;
    grid.dSeconds = dSeconds;
    float loudest = -INFINITY;
    for (const float peak : levels.vPeak) {
        loudest = peak > loudest ? peak : loudest;
    }
    // Relative to the loudest cell, cut at the floor. The negated
    // comparison also sends NaN and -inf to the floor.
    const auto floor = static_cast<float>(dFloorDb);
    grid.vDb.resize(static_cast<std::size_t>(grid.iWidth) * static_cast<std::size_t>(grid.iHeight));
    for (std::int32_t c = 0; c < grid.iWidth; ++c) {
        const float* column = levels.Column(c);
        for (std::int32_t r = 0; r < grid.iHeight; ++r) {
            const float relative = column[r] - loudest;
            grid.vDb[static_cast<std::size_t>(r) * grid.iWidth + c] =
                relative > floor ? std::min(relative, 0.0f) : floor;
        }
    }
    return grid;
}

std::optional<SpectrogramGrid> ComputeSpectrogram(const Block& bSound, std::int32_t iBlockSize,
                                                  std::int32_t iWidth, std::int32_t iHeight,
                                                  const std::atomic<bool>* pCancel,
                                                  double dFloorDb) {
    BLOCK_ASSERT(dFloorDb < 0.0 && std::isfinite(dFloorDb));
    std::optional<SpectrogramLevels> levels = SpectrogramColumns(
        bSound, {0, bSound.GetSize()}, iBlockSize, iWidth, iHeight, {0, iWidth}, pCancel);
    if (!levels) {
        return std::nullopt;
    }
    return RelativeSpectrogram(*levels, dFloorDb, 0.5 / bSound.Delta(),
                               bSound.GetSize() * bSound.Delta());
}

double DecibelsToUnit(double dDb, double dFloorDb) {
    const double t = (dDb - dFloorDb) / -dFloorDb;
    return t > 0.0 ? std::min(t, 1.0) : 0.0;
}

std::vector<std::uint32_t> SpectrogramPixels(const SpectrogramGrid& grid) {
    const ColorTable table = MakeColorTable();
    std::vector<std::uint32_t> pixels(grid.vDb.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const double t = DecibelsToUnit(grid.vDb[i], grid.dFloorDb);
        pixels[i] = table[static_cast<std::size_t>(std::lround(t * 255.0))];
    }
    return pixels;
}

std::int32_t FrequencyRow(double dHz, double dNyquist, std::int32_t iHeight) {
    BLOCK_ASSERT(dNyquist > 0.0 && iHeight >= 1);
    // Not (ratio > 0) also catches NaN, which must not reach the cast.
    const double ratio = dHz / dNyquist;
    const double y = (ratio > 0.0 ? std::min(ratio, 1.0) : 0.0) * iHeight;
    const std::int32_t j = std::min(static_cast<std::int32_t>(y), iHeight - 1);
    return iHeight - 1 - j;
}

std::string FrequencyText(double dHz) {
    const bool kilo = std::fabs(dHz) >= 1000.0;
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, kilo ? dHz / 1000.0 : dHz);
    return std::string(buffer, result.ptr) + (kilo ? " kHz" : " Hz");
}

std::vector<FrequencyLabel> FrequencyLabels(std::int32_t iHeight, double dSampleRate,
                                            std::int32_t iMinSpacing) {
    BLOCK_ASSERT(iHeight >= 1 && iMinSpacing >= 1);
    BLOCK_ASSERT(dSampleRate > 0.0 && std::isfinite(dSampleRate));
    const double nyquist = dSampleRate / 2.0;
    const double rowsPerHz = iHeight / nyquist;
    // The smallest round step whose labels are iMinSpacing rows apart.
    double step = 0.0;
    for (double decade = 1.0; step == 0.0 && decade < nyquist; decade *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * decade * rowsPerHz >= iMinSpacing) {
                step = m * decade;
                break;
            }
        }
    }
    std::vector<FrequencyLabel> labels;
    if (step == 0.0) {
        return labels;
    }
    for (double f = step; f < nyquist; f += step) {
        const std::int32_t row = FrequencyRow(f, nyquist, iHeight);
        // Rows are whole pixels: keep the spacing after rounding as well.
        if (row < iMinSpacing / 2) {
            break;
        }
        if (!labels.empty() && labels.back().iRow - row < iMinSpacing) {
            continue;
        }
        labels.push_back({f, row, FrequencyText(f)});
    }
    return labels;
}
