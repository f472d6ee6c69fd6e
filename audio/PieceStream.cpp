#include "audio/PieceStream.h"

#include <algorithm>
#include <system_error>

namespace {

// Pieces per batch: enough work per hand-over that the threads' meeting
// costs nothing beside it.
constexpr std::int64_t kPiecesPerBatch = 2;
// Converting is quick beside writing: a few threads keep ahead of it.
constexpr int kMostWorkers = 4;

} // namespace

PieceStream::PieceStream(std::int64_t frames, std::int64_t pieceFrames, std::size_t frameBytes,
                         Source source, int threads)
    : m_iFrames(std::max<std::int64_t>(0, frames)),
      m_iPieceFrames(std::max<std::int64_t>(1, pieceFrames)),
      m_iBatchFrames(m_iPieceFrames * kPiecesPerBatch),
      m_iBatches((m_iFrames + m_iBatchFrames - 1) / m_iBatchFrames), m_iFrameBytes(frameBytes),
      m_Source(std::move(source)) {
    const int workers = static_cast<int>(
        std::clamp<std::int64_t>(std::min(threads, kMostWorkers), 1, m_iBatches + 1));
    m_Slots.resize(workers > 1 ? static_cast<std::size_t>(workers) + 2 : 1);
    for (Slot& slot : m_Slots) {
        slot.bytes.resize(static_cast<std::size_t>(m_iBatchFrames) * m_iFrameBytes);
    }
    if (workers > 1) {
        m_Workers.reserve(static_cast<std::size_t>(workers));
        for (int t = 0; t < workers; ++t) {
            try {
                m_Workers.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break; // fewer workers; with none the writer converts
            }
        }
    }
}

PieceStream::~PieceStream() {
    {
        const std::lock_guard lock(m_Mutex);
        m_bStop = true;
    }
    m_Changed.notify_all();
    for (std::thread& t : m_Workers) {
        t.join();
    }
}

std::int64_t PieceStream::BatchFrames(std::int64_t batch) const {
    return std::min(m_iBatchFrames, m_iFrames - batch * m_iBatchFrames);
}

void PieceStream::Convert(std::int64_t batch, Slot& slot) {
    const std::int64_t first = batch * m_iBatchFrames;
    const std::int64_t frames = BatchFrames(batch);
    // Piece by piece, so each conversion is as large as the writer's.
    for (std::int64_t done = 0; done < frames; done += m_iPieceFrames) {
        const auto n = static_cast<std::int32_t>(std::min(m_iPieceFrames, frames - done));
        m_Source(first + done, n,
                 slot.bytes.data() + static_cast<std::size_t>(done) * m_iFrameBytes);
    }
}

void PieceStream::Work() {
    const auto slots = static_cast<std::int64_t>(m_Slots.size());
    std::unique_lock lock(m_Mutex);
    for (;;) {
        // The next batch's slot is free once the writer is done with the
        // batch that held it.
        m_Changed.wait(lock, [&] {
            return m_bStop || m_iClaimed >= m_iBatches || m_iClaimed - m_iConsumed < slots;
        });
        if (m_bStop || m_iClaimed >= m_iBatches) {
            return;
        }
        const std::int64_t batch = m_iClaimed++;
        Slot& slot = m_Slots[static_cast<std::size_t>(batch % slots)];
        lock.unlock();
        Convert(batch, slot);
        lock.lock();
        slot.batch = batch;
        m_Changed.notify_all();
    }
}

const void* PieceStream::Next(std::int32_t& frames) {
    const auto slots = static_cast<std::int64_t>(m_Slots.size());
    if (m_iBatch > m_iConsumed) {
        // The pieces handed out before this call are written: their batch's
        // slot is free.
        {
            const std::lock_guard lock(m_Mutex);
            m_iConsumed = m_iBatch;
        }
        m_Changed.notify_all();
    }
    if (m_iBatch >= m_iBatches) {
        frames = 0;
        return nullptr;
    }
    Slot& slot = m_Slots[static_cast<std::size_t>(m_iBatch % slots)];
    if (m_iInBatch == 0) {
        if (m_Workers.empty()) {
            Convert(m_iBatch, slot);
        } else {
            std::unique_lock lock(m_Mutex);
            m_Changed.wait(lock, [&] { return slot.batch == m_iBatch; });
        }
    }
    const std::int64_t inBatch = BatchFrames(m_iBatch);
    frames = static_cast<std::int32_t>(std::min(m_iPieceFrames, inBatch - m_iInBatch));
    const void* piece = slot.bytes.data() + static_cast<std::size_t>(m_iInBatch) * m_iFrameBytes;
    m_iInBatch += frames;
    if (m_iInBatch == inBatch) {
        m_iInBatch = 0;
        ++m_iBatch;
    }
    return piece;
}
