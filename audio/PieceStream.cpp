#include "audio/PieceStream.h"

#include <algorithm>
#include <system_error>

PieceStream::PieceStream(std::int64_t frames, std::int64_t pieceFrames, std::size_t frameBytes,
                         Source source, int threads, int mostWorkers)
    : m_iFrames(std::max<std::int64_t>(0, frames)),
      m_iPieceFrames(std::max<std::int64_t>(1, pieceFrames)),
      m_iPieces((m_iFrames + m_iPieceFrames - 1) / m_iPieceFrames), m_iFrameBytes(frameBytes),
      m_Source(std::move(source)) {
    const int workers =
        static_cast<int>(std::clamp<std::int64_t>(std::min(threads, mostWorkers), 1, m_iPieces));
    const std::size_t slots = workers > 1 ? static_cast<std::size_t>(workers) + 2 : 1;
    const std::int64_t largest = std::min(m_iPieceFrames, m_iFrames);
    m_Slots.resize(slots);
    for (Slot& slot : m_Slots) {
        slot.bytes.reset(new unsigned char[static_cast<std::size_t>(largest) * m_iFrameBytes]);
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
    m_WorkerWake.notify_all();
    for (std::thread& t : m_Workers) {
        t.join();
    }
}

std::int32_t PieceStream::Frames(std::int64_t piece) const {
    return static_cast<std::int32_t>(std::min(m_iPieceFrames, m_iFrames - piece * m_iPieceFrames));
}

void PieceStream::Convert(std::int64_t piece, Slot& slot) {
    m_Source(piece * m_iPieceFrames, Frames(piece), slot.bytes.get());
}

void PieceStream::Work() {
    const auto slots = static_cast<std::int64_t>(m_Slots.size());
    std::unique_lock lock(m_Mutex);
    for (;;) {
        // The next piece's slot is free once the writer is done with the
        // piece that held it.
        if (!m_bStop && m_iClaimed < m_iPieces && m_iClaimed - m_iConsumed >= slots) {
            ++m_iIdleWorkers;
            m_WorkerWake.wait(lock, [&] {
                return m_bStop || m_iClaimed >= m_iPieces || m_iClaimed - m_iConsumed < slots;
            });
            --m_iIdleWorkers;
        }
        if (m_bStop || m_iClaimed >= m_iPieces) {
            return;
        }
        const std::int64_t piece = m_iClaimed++;
        Slot& slot = m_Slots[static_cast<std::size_t>(piece % slots)];
        lock.unlock();
        Convert(piece, slot);
        lock.lock();
        slot.piece = piece;
        if (piece == m_iAwaited) {
            m_WriterWake.notify_one();
        }
    }
}

const void* PieceStream::Next(std::int32_t& frames) {
    if (m_iNext > m_iConsumed) {
        // The piece handed out last is written: its slot is free.
        bool wake = false;
        {
            const std::lock_guard lock(m_Mutex);
            m_iConsumed = m_iNext;
            wake = m_iIdleWorkers > 0;
        }
        if (wake) {
            m_WorkerWake.notify_one();
        }
    }
    if (m_iNext >= m_iPieces) {
        frames = 0;
        return nullptr;
    }
    Slot& slot =
        m_Slots[static_cast<std::size_t>(m_iNext % static_cast<std::int64_t>(m_Slots.size()))];
    if (m_Workers.empty()) {
        Convert(m_iNext, slot);
    } else {
        std::unique_lock lock(m_Mutex);
        if (slot.piece != m_iNext) {
            m_iAwaited = m_iNext;
            m_WriterWake.wait(lock, [&] { return slot.piece == m_iNext; });
            m_iAwaited = -1;
        }
    }
    frames = Frames(m_iNext++);
    return slot.bytes.get();
}
