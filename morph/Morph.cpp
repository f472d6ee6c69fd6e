// The morph's frame loop: frames in chunks on a few threads, overlap-added in
// pass order.
//
// Result sample k H + i (i < H) is frame k's sample i plus frame (k - 1)'s
// sample H + i, with a zero frame before the first and after the last. The
// frames are cut into chunks of consecutive frames; the thread that computes
// a chunk adds the pairs inside it and writes the first half of its first
// frame as it is. The calling thread then adds the second half of the
// previous chunk's last frame to it, chunk by chunk in order, and reports
// each pass to the progress callback on the way. Every sample is thus the one
// addition the frame loop defines, whatever the chunks and threads.
//
// With one thread the calling thread computes the chunks itself; with more
// it only waits, adds and reports, so that the callback comes every chunk
// (a fraction of a millisecond of work) and a stop is not held up by a chunk
// of its own.
#include "morph/Morph.h"

#include "block/BlockAssert.h"
#include "morph/FrameMorpher.h"
#include "morph/MorphUpdate.h"
#include "system/CpuCount.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The threads' scratch may always take this much: a few frames' worth of
// the largest blocks for each of eight threads, about what one FFT plan and
// its buffers per thread take elsewhere.
constexpr std::size_t kScratchFloor = std::size_t{32} << 20;

// About 0.3 ms of work per chunk on these machines, in units of N log2 N
// per transform.
constexpr double kChunkWork = 1.2e6;

// Frames per chunk: about kChunkWork, at least four chunks per thread, and
// several new modulation positions per chunk when frames share them, since
// each chunk transforms its first position afresh.
std::int32_t ChunkFrames(const MorphPlan& plan, int threads, std::int32_t count) {
    const double f = count;
    const double n1 = plan.n1, n2 = plan.n2;
    const double newReads = std::min(1.0, plan.frames.step);
    const double perFrame =
        2.0 * n1 * std::log2(n1) + 4.0 * n1 + newReads * (n2 * std::log2(n2) + 2.0 * n2);
    double frames = kChunkWork / perFrame;
    if (newReads > 0.0 && newReads < 1.0) {
        frames = std::max(frames, 8.0 / newReads);
    }
    if (threads > 1) {
        frames = std::min(frames, std::ceil(f / (4.0 * threads)));
    }
    return static_cast<std::int32_t>(std::clamp(frames, 1.0, f));
}

// Where the chunks of chunkFrames frames start, and the end: each start
// but the first moved on (by less than a chunk) to a frame that reads a
// modulation position of its own, so that no position is transformed by
// two threads.
std::vector<std::int32_t> ChunkStarts(const MorphPlan& plan, std::int32_t chunkFrames,
                                      std::int32_t first, std::int32_t end) {
    const MorphFrames& frames = plan.frames;
    std::vector<std::int32_t> starts{first};
    for (std::int32_t k = first + chunkFrames; k < end; k += chunkFrames) {
        std::int32_t start = k;
        const std::int32_t last = std::min(k + chunkFrames - 1, end - 1);
        while (start < last && frames.ReadPosition(start) == frames.ReadPosition(start - 1)) {
            ++start;
        }
        starts.push_back(start);
    }
    starts.push_back(end);
    return starts;
}

// Slots for the chunks' tails. With worker threads: one for every chunk
// and one more when they take at most kTailBytes, so that no chunk ever
// waits for the calling thread's reports to free one (the calling thread
// sleeps between its reports, and on a busy machine it is woken late, a
// time slice or more after its chunk; the chunks waiting for its reports
// slept too, and were woken late in turn); else as many as kTailBytes
// hold, never fewer than 2 * threads + 2. The calling thread alone reports
// each chunk as it computes it, and needs no more.
constexpr std::size_t kTailBytes = std::size_t{4} << 20;

std::int32_t TailSlots(std::int32_t chunks, int threads, std::int32_t hop) {
    const std::int64_t least = 2 * threads + 2;
    const auto held = threads > 1
                          ? static_cast<std::int64_t>(
                                kTailBytes / (sizeof(double) * static_cast<std::size_t>(hop)))
                          : least;
    return static_cast<std::int32_t>(
        std::max<std::int64_t>(2, std::min<std::int64_t>(chunks + 1, std::max(held, least))));
}

// Frames first .. end - 1 of a morph overlap-added into out, which receives
// samples first H .. (end + 1) H - 1 (out[0] is sample first H); the frames
// before first and from end on count as zero frames. For the whole morph,
// 0 .. F into the result.
class FrameLoop {
public:
    FrameLoop(const MorphPlan& plan, double* out, int threads, std::int32_t first, std::int32_t end)
        : m_Plan(plan), m_pOut(out), m_iFirst(first), m_iEnd(end),
          m_ChunkStarts(ChunkStarts(plan, ChunkFrames(plan, threads, end - first), first, end)),
          m_iChunks(static_cast<std::int32_t>(m_ChunkStarts.size()) - 1),
          m_iThreads(std::clamp(threads, 1, m_iChunks)),
          m_State(std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(m_iChunks))),
          m_ChunkExtremes(static_cast<std::size_t>(m_iChunks)),
          m_iSlots(TailSlots(m_iChunks, m_iThreads, plan.hop)),
          m_Tails(
              new double[static_cast<std::size_t>(m_iSlots) * static_cast<std::size_t>(plan.hop)]) {
        for (int t = 0; t < m_iThreads; ++t) {
            m_Morphers.push_back(std::make_unique<FrameMorpher>(plan));
        }
    }

    ~FrameLoop() {
        m_bStop.store(true);
        // Wakes the workers that wait for a slot of the tails.
        m_iReported.store(std::numeric_limits<std::int32_t>::max());
        m_iReported.notify_all();
        for (std::thread& t : m_Workers) {
            t.join();
        }
    }

    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // True when every pass was made, false when the progress callback stopped
    // it. Passes are reported from 0 for frame first, 0 before any frame is
    // computed. extremes: of the values the frames make, when every pass
    // was made.
    bool Run(const MorphProgress& progress, ValueExtremes& extremes) {
        if (!Call(progress, m_iFirst)) {
            return false;
        }
        if (m_iThreads > 1) {
            m_Workers.reserve(static_cast<std::size_t>(m_iThreads));
            for (int t = 0; t < m_iThreads; ++t) {
                try {
                    m_Workers.emplace_back(
                        [this, t] { Work(*m_Morphers[static_cast<std::size_t>(t)]); });
                } catch (const std::system_error&) {
                    break; // the workers there are share the chunks
                }
            }
        }
        // Without a worker the calling thread computes the chunks itself.
        const bool serial = m_Workers.empty();
        for (std::int32_t c = 0; c < m_iChunks; ++c) {
            if (serial) {
                RunChunk(*m_Morphers[0], c);
            } else {
                m_State[c].wait(false);
            }
            if (!Report(c, progress)) {
                return false;
            }
        }
        // The last pass adds only the second half of the last frame.
        if (!Call(progress, m_iEnd)) {
            return false;
        }
        const std::int32_t h = m_Plan.hop;
        double* r = Out(m_iEnd);
        const double* tail = Tail(m_iChunks - 1);
        for (std::int32_t i = 0; i < h; ++i) {
            r[i] = 0.0 + tail[i];
        }
        m_FirstHalves.Add(r, h);
        extremes = m_FirstHalves;
        for (const ValueExtremes& chunk : m_ChunkExtremes) {
            extremes.Add(chunk);
        }
        return true;
    }

private:
    // The tail of chunk c, in its slot of the ring.
    double* Tail(std::int32_t c) {
        return m_Tails.get() + static_cast<std::size_t>(c % m_iSlots) * m_Plan.hop;
    }

    // Where sample k H goes.
    double* Out(std::int32_t k) const {
        return m_pOut + static_cast<std::size_t>(k - m_iFirst) * m_Plan.hop;
    }

    bool Call(const MorphProgress& progress, std::int32_t pass) {
        if (pass < m_iNextPass) {
            return true;
        }
        m_iNextPass = pass + 1;
        return !progress || progress(pass - m_iFirst, m_iEnd - m_iFirst);
    }

    void Work(FrameMorpher& morpher) {
        while (!m_bStop.load(std::memory_order_relaxed)) {
            const std::int32_t c = m_iNext.fetch_add(1);
            if (c >= m_iChunks || !RunChunk(morpher, c)) {
                return;
            }
            m_State[c].store(true);
            m_State[c].notify_one();
        }
    }

    // Computes the frames of chunk c; false when stopped on the way.
    bool RunChunk(FrameMorpher& morpher, std::int32_t c) {
        const std::int32_t h = m_Plan.hop;
        const std::int32_t k0 = m_ChunkStarts[static_cast<std::size_t>(c)];
        const std::int32_t k1 = m_ChunkStarts[static_cast<std::size_t>(c) + 1];
        double* cur = morpher.Frame();
        double* prev = morpher.PreviousHalf();
        const FrameLoops& loops = m_Plan.bearerSize.loops;
        const double* window = m_Plan.bearerSize.window.Data();
        // The samples after the chunk's first half are final as they are
        // made; their extremes are gathered on the way.
        LaneExtremes extremes;
        for (std::int32_t k = k0; k < k1; ++k) {
            if (m_bStop.load(std::memory_order_relaxed)) {
                return false;
            }
            double gain = 1.0;
            const double* w = window;
            if (!morpher.Compute(k, cur, gain)) {
                // Zeros, windowed by zeros: exact zeros.
                std::fill(cur, cur + m_Plan.n1, 0.0);
                w = cur;
                gain = 1.0;
            }
            double* r = Out(k);
            if (k == k0) {
                loops.window(cur, w, gain, h, r);
            } else {
                loops.windowAdd(cur, w, gain, prev, h, r, extremes);
            }
            loops.window(cur + h, w + h, gain, h, prev);
        }
        m_ChunkExtremes[static_cast<std::size_t>(c)] = extremes.ToValues();
        // The slot is free once the chunk that last used it has been
        // followed by its report, which read it.
        const std::int32_t needed = c - m_iSlots + 2;
        for (std::int32_t r = m_iReported.load(); r < needed; r = m_iReported.load()) {
            if (m_bStop.load(std::memory_order_relaxed)) {
                return false;
            }
            m_iReported.wait(r);
        }
        std::memcpy(Tail(c), prev, static_cast<std::size_t>(h) * sizeof(double));
        return true;
    }

    // Reports the passes of chunk c and completes the first of them.
    bool Report(std::int32_t c, const MorphProgress& progress) {
        const std::int32_t h = m_Plan.hop;
        const std::int32_t k0 = m_ChunkStarts[static_cast<std::size_t>(c)];
        const std::int32_t k1 = m_ChunkStarts[static_cast<std::size_t>(c) + 1];
        if (!Call(progress, k0)) {
            return false;
        }
        double* r = Out(k0);
        if (c == 0) {
            for (std::int32_t i = 0; i < h; ++i) {
                r[i] = r[i] + 0.0;
            }
        } else {
            const double* tail = Tail(c - 1);
            for (std::int32_t i = 0; i < h; ++i) {
                r[i] = r[i] + tail[i];
            }
        }
        m_FirstHalves.Add(r, h);
        m_iReported.store(c + 1);
        m_iReported.notify_all();
        for (std::int32_t k = k0 + 1; k < k1; ++k) {
            if (!Call(progress, k)) {
                return false;
            }
        }
        return true;
    }

    const MorphPlan& m_Plan;
    double* m_pOut;
    const std::int32_t m_iFirst, m_iEnd;
    const std::vector<std::int32_t> m_ChunkStarts; // chunk c: frames [c], [c + 1] - 1
    const std::int32_t m_iChunks;
    const int m_iThreads;
    std::unique_ptr<std::atomic<bool>[]> m_State; // chunk done
    // The extremes of each chunk's samples but its first half, which the
    // reports complete and gather in m_FirstHalves (calling thread only).
    std::vector<ValueExtremes> m_ChunkExtremes;
    ValueExtremes m_FirstHalves;
    // The second half of each chunk's last frame, written before it is read,
    // in a ring of slots (TailSlots): a chunk waits for its slot when the
    // reports lag that far behind, so the tails never take more than a few
    // megabytes or a few frames.
    const std::int32_t m_iSlots;
    std::unique_ptr<double[]> m_Tails;
    std::atomic<std::int32_t> m_iReported{0}; // chunks whose first pass is complete
    std::vector<std::unique_ptr<FrameMorpher>> m_Morphers;
    std::int32_t m_iNextPass = m_iFirst; // the next pass to report
    std::atomic<std::int32_t> m_iNext{0};
    std::atomic<bool> m_bStop{false};
    std::vector<std::thread> m_Workers;
};

} // namespace

MorphOutcome Morph(const Block& bearer, const Block& modulation, const Block& balance,
                   const Block& compression, const MorphSettings& settings,
                   const MorphProgress& progress) {
    return Morph(SampleView::Of(bearer), SampleView::Of(modulation), bearer.Delta(), balance,
                 compression, settings, progress);
}

namespace {

// The threads a morph of these settings takes: settings.threads, one per
// CPU for 0, fewer where their scratch would pass kScratchFloor and about 2
// bytes per bearer sample, whichever is more (a short bearer with large
// blocks still gets its threads, and only very many threads on it take
// fewer). The result is the same for any count.
int MorphThreads(const MorphSettings& settings, std::int32_t bearerLength) {
    int threads = settings.threads;
    if (threads <= 0) {
        threads = AvailableCpus();
    }
    const std::size_t budget = std::max(kScratchFloor, 2 * static_cast<std::size_t>(bearerLength));
    const std::size_t affordable =
        budget / FrameMorpher::ScratchBytes(settings.bearerBlock, settings.modulationBlock);
    return static_cast<int>(std::clamp<std::size_t>(affordable, 1, threads));
}

void CheckInputs(const MorphSettings& settings, const Block& balance, const Block& compression) {
    BLOCK_ASSERT(IsMorphBlockSize(settings.bearerBlock) &&
                 IsMorphBlockSize(settings.modulationBlock));
    BLOCK_ASSERT(balance.GetSize() >= 1 && compression.GetSize() >= 1);
}

// The plan of a morph, whole or of some frames: both must read the same
// placement and rates to make the same frames.
MorphPlan PlanOf(const SampleView& bearer, const SampleView& modulation, double delta,
                 const Block& balance, const Block& compression, const MorphSettings& settings) {
    // The bearer's sample rate over the modulation's.
    const double rateRatio =
        settings.modulationDelta > 0.0 && delta > 0.0 ? settings.modulationDelta / delta : 1.0;
    return MorphPlan(bearer, modulation, balance, compression, settings.bearerBlock,
                     settings.modulationBlock, settings.path, settings.placement, rateRatio);
}

} // namespace

MorphOutcome Morph(const SampleView& bearer, const SampleView& modulation, double delta,
                   const Block& balance, const Block& compression, const MorphSettings& settings,
                   const MorphProgress& progress) {
    const std::int32_t n1 = settings.bearerBlock;
    const std::int32_t n2 = settings.modulationBlock;
    CheckInputs(settings, balance, compression);
    // No stretch of the modulation could be read.
    if (modulation.length < n2) {
        return {MorphStatus::ModulationEmpty, nullptr, {}};
    }
    const MorphFrames frames(bearer.length, modulation.length, n1, n2);
    // Every sample is written below: the frames' passes, then zeros.
    auto result = std::make_unique<Block>(bearer.length, Block::Unfilled{});
    ValueExtremes extremes;
    if (frames.frames <= 0) {
        // A bearer shorter than N1 has no frame; its result is silence, made
        // in one pass when F is 0.
        if (frames.frames == 0 && progress && !progress(0, 0)) {
            return {MorphStatus::Aborted, nullptr, {}};
        }
    } else {
        const MorphPlan plan = PlanOf(bearer, modulation, delta, balance, compression, settings);
        FrameLoop loop(plan, result->Data(), MorphThreads(settings, bearer.length), 0,
                       frames.frames);
        if (!loop.Run(progress, extremes)) {
            return {MorphStatus::Aborted, nullptr, {}};
        }
    }
    // The rest, after the frames (all of it without a frame), is zeros.
    const std::int64_t made =
        frames.frames > 0 ? (std::int64_t{frames.frames} + 1) * frames.hop : 0;
    if (made < result->GetSize()) {
        std::fill(result->Data() + made, result->Data() + result->GetSize(), 0.0);
        const double zero = 0.0;
        extremes.Add(&zero, 1);
    }
    result->Delta() = delta;
    return {MorphStatus::Completed, std::move(result), extremes};
}

MorphStatus MorphPatchFor(const SampleView& bearer, const SampleView& modulation, double delta,
                          const Block& balance, const Block& compression,
                          const MorphSettings& settings, const std::vector<FrameSpan>& spans,
                          MorphPatch& patch, const MorphProgress& progress) {
    CheckInputs(settings, balance, compression);
    patch.parts.clear();
    if (modulation.length < settings.modulationBlock) {
        return MorphStatus::ModulationEmpty;
    }
    const MorphPlan plan = PlanOf(bearer, modulation, delta, balance, compression, settings);
    const std::int32_t f = plan.frames.frames;
    const std::int32_t h = plan.hop;
    const int threads = MorphThreads(settings, bearer.length);
    // The passes of all spans are reported as those of one morph.
    std::int32_t passes = 0;
    for (const FrameSpan& span : spans) {
        BLOCK_ASSERT(span.first >= 0 && span.first <= span.last && span.last < f);
        passes += span.last - span.first + 1;
    }
    std::int32_t done = 0;
    for (const FrameSpan& span : spans) {
        // The span's samples need the frames beside it too: each sample is
        // the sum of two frames. Those the loop makes at its edges without
        // their other frame are left out, unless that frame lies outside
        // the morph (a zero frame there too).
        const std::int32_t first = std::max(0, span.first - 1);
        const std::int32_t end = std::min(f, span.last + 2);
        Block made(static_cast<std::int32_t>((end - first + 1) * std::int64_t{h}),
                   Block::Unfilled{});
        MorphProgress spanProgress;
        if (progress) {
            const std::int32_t frames = span.last - span.first + 1;
            spanProgress = [&, frames](std::int32_t pass, std::int32_t all) {
                return progress(done + static_cast<std::int32_t>(std::int64_t{pass} * frames / all),
                                passes);
            };
        }
        ValueExtremes unused;
        FrameLoop loop(plan, made.Data(), threads, first, end);
        if (!loop.Run(spanProgress, unused)) {
            patch.parts.clear();
            return MorphStatus::Aborted;
        }
        const SampleSpan samples = SamplesOf(plan.frames, span);
        patch.parts.push_back(PatchPart{
            samples.first, samples.Length(),
            static_cast<std::int32_t>(samples.first - std::int64_t{first} * h), std::move(made)});
        done += span.last - span.first + 1;
    }
    if (progress && !progress(passes, passes)) {
        patch.parts.clear();
        return MorphStatus::Aborted;
    }
    return MorphStatus::Completed;
}

std::int32_t CurvePointsFor(std::int32_t bearerLength, std::int32_t n1) {
    const std::int32_t frames = MorphFrames(bearerLength, 2, n1, 2).frames;
    return std::clamp(frames, kMixSize, kMaxCurvePoints);
}
