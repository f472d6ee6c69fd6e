// Spectrogram of a sound for display: short-time magnitudes in dB on a grid
// of device pixels, with the frequency labels of its axis.
//
// Input: a dmTime Block (m_dDelta = seconds per sample), a block size N (a
// power of two 16 ... 65536) and a picture of iWidth x iHeight pixels (each
// 1 ... kMaxSpectrogramSide). Frames of N samples, Hann-windowed, are taken
// every N/2 samples and centred on the sound as a whole; samples outside the
// sound count as silence. Column c covers the time [c, c+1) * duration /
// iWidth. When a column spans at least N/2 samples it shows the maximum over
// the frames centred in it, so that a click or a short consonant keeps its
// level however narrow the picture; an energy average would dim it by the
// number of frames. When columns are narrower, each column interpolates
// linearly between the two frames around its centre.
//
// Output layout: row-major, row 0 at the top. The frequency axis is linear:
// row j counted from the bottom holds the frequencies [j, j+1) * fN /
// iHeight, fN = 1 / (2 m_dDelta), the top row including fN itself (see
// FrequencyRow). With more FFT bins than rows, a row takes the largest power
// of its bins, so a narrow line never falls between rows; with fewer, rows
// interpolate between neighbouring bins. Values are 10 log10(power) relative
// to the loudest cell, in [dFloorDb, 0]; silence and anything below the floor
// are exactly dFloorDb, never NaN or -inf.
//
// Cost: one FFT per frame, so about duration / (N/2 samples) transforms, or
// iWidth transforms for short sounds. Memory per call: one frame, one
// spectrum, two rows of iHeight, the output grid; nothing grows with the
// sound's length.
//
// The grid is made in two steps, which a picture that follows a changing
// sound takes apart: the absolute levels of its columns (SpectrogramColumns;
// a column depends only on the samples its frames read), then all columns
// made relative to the loudest cell (RelativeSpectrogram). When some samples
// change, the columns that read them (SpectrogramColumnsReading) are
// computed again into the levels kept, and the grid made relative again
// equals a fresh one value for value.
//
// Thread safety: pure functions. The FFT keeps its tables per thread, so
// several spectrograms may be computed at once on different threads.
// Preconditions (N, the picture's size, the domain, a positive m_dDelta) are
// checked with BLOCK_ASSERT; an empty sound gives a picture at the floor.
#pragma once

#include "block/Block.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr double kDefaultFloorDb = -90.0;
// Larger than any screen; keeps iWidth * iHeight well inside memory.
constexpr std::int32_t kMaxSpectrogramSide = 16384;

struct SpectrogramGrid {
    std::int32_t iWidth = 0;
    std::int32_t iHeight = 0;
    double dFloorDb = kDefaultFloorDb;
    double dNyquist = 0.0; // Hz, at the top edge of row 0
    double dSeconds = 0.0; // duration of the sound, at the right edge
    // iWidth * iHeight values in dB, row-major, row 0 at the top.
    std::vector<float> vDb;

    float At(std::int32_t iColumn, std::int32_t iRow) const {
        return vDb[static_cast<std::size_t>(iRow) * static_cast<std::size_t>(iWidth) +
                   static_cast<std::size_t>(iColumn)];
    }
};

// Computes the grid described above. pCancel, when given, is read before
// the first frame and every few frames after; once it is seen true the
// computation stops and returns nothing (a cancel after the last frame may
// still return the finished grid).
// dFloorDb must be negative.
std::optional<SpectrogramGrid> ComputeSpectrogram(const Block& bSound, std::int32_t iBlockSize,
                                                  std::int32_t iWidth, std::int32_t iHeight,
                                                  const std::atomic<bool>* pCancel = nullptr,
                                                  double dFloorDb = kDefaultFloorDb);

// Samples first ... end - 1 of a sound.
struct SampleRange {
    std::int64_t first = 0;
    std::int64_t end = 0;
    bool Empty() const { return end <= first; }
    bool operator==(const SampleRange&) const = default;
};

// Columns first ... end - 1 of a grid.
struct ColumnRange {
    std::int32_t first = 0;
    std::int32_t end = 0;
    bool Empty() const { return end <= first; }
    bool operator==(const ColumnRange&) const = default;
};

// Some columns of a grid before they are made relative: the levels
// 10 log10(power), -inf for silence.
struct SpectrogramLevels {
    std::int32_t iFirst = 0;  // the grid's column of the first one held
    std::int32_t iHeight = 0; // values per column
    // Column after column, each from the top row down.
    std::vector<float> vLevels;
    // The loudest level of each column held, over all the rows it was
    // computed with (a picture may keep only some of its rows).
    std::vector<float> vPeak;

    std::int32_t Columns() const { return static_cast<std::int32_t>(vPeak.size()); }
    float* Column(std::int32_t iColumn) {
        return vLevels.data() + static_cast<std::size_t>(iColumn - iFirst) * iHeight;
    }
    const float* Column(std::int32_t iColumn) const {
        return vLevels.data() + static_cast<std::size_t>(iColumn - iFirst) * iHeight;
    }
};

// The levels of columns columns.first ... end - 1 of the grid of iWidth x
// iHeight that ComputeSpectrogram makes of samples part.first ... end - 1
// of bSound, that part taken as the whole sound (silence around it). The
// samples are read in place. pCancel as for ComputeSpectrogram.
std::optional<SpectrogramLevels> SpectrogramColumns(const Block& bSound, SampleRange part,
                                                    std::int32_t iBlockSize, std::int32_t iWidth,
                                                    std::int32_t iHeight, ColumnRange columns,
                                                    const std::atomic<bool>* pCancel = nullptr);

// The columns of a grid iWidth wide over a sound of iLength samples at
// block size iBlockSize whose values read any of the samples changed (of
// that sound); empty when none does.
ColumnRange SpectrogramColumnsReading(std::int64_t iLength, std::int32_t iBlockSize,
                                      std::int32_t iWidth, SampleRange changed);

// The grid of the levels of all its columns (levels.iFirst 0, iWidth of
// them), relative to the loudest cell and cut at dFloorDb as
// ComputeSpectrogram describes; dSeconds is the duration of the sound.
SpectrogramGrid RelativeSpectrogram(const SpectrogramLevels& levels, double dFloorDb,
                                    double dNyquist, double dSeconds);

// (dB - floor) / -floor, clamped to [0, 1]: the colour map's argument.
double DecibelsToUnit(double dDb, double dFloorDb);

// The grid through the colour map: iWidth * iHeight values 0xRRGGBB in the
// grid's layout (a QImage of Format_RGB32 wants 0xFF in the top byte).
std::vector<std::uint32_t> SpectrogramPixels(const SpectrogramGrid& grid);

// The row, counted from the top, that holds frequency dHz on a picture of
// iHeight rows spanning 0 ... dNyquist; frequencies outside are clamped.
std::int32_t FrequencyRow(double dHz, double dNyquist, std::int32_t iHeight);

// "500 Hz", "1 kHz", "2.5 kHz", "22.05 kHz"; the same in every locale.
std::string FrequencyText(double dHz);

struct FrequencyLabel {
    double dHz;
    std::int32_t iRow; // FrequencyRow of dHz
    std::string strText;
};

// A few round frequencies (multiples of 1, 2 or 5 times a power of ten) to
// label the axis of a picture of iHeight rows at dSampleRate, lowest first.
// Neighbouring labels are at least iMinSpacing rows apart and every label
// has at least iMinSpacing / 2 rows above it, so text of that height fits;
// 0 Hz is not labelled. Empty when not even one label fits.
std::vector<FrequencyLabel> FrequencyLabels(std::int32_t iHeight, double dSampleRate,
                                            std::int32_t iMinSpacing);
