// PieceStream: the pieces of a sound being written, converted ahead on a few
// threads and handed to the writing thread in order.
//
// The writer takes piece after piece (Next); meanwhile workers convert the
// pieces that follow, in batches of two, into a small ring of buffers, so
// that the conversion of a long result runs beside the writing and never
// holds more than (workers + 2) batches; up to four workers. With one thread the writing thread
// converts each piece itself. The source is called for distinct ranges from
// several threads at once and must allow it.
//
// One writing thread; the workers end with the stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PieceStream {
public:
    // Fills frames first .. first + count - 1 into out.
    using Source = std::function<void(std::int64_t first, std::int32_t count, void* out)>;

    // frames in pieces of pieceFrames (the last may be shorter), each frame
    // frameBytes in memory.
    PieceStream(std::int64_t frames, std::int64_t pieceFrames, std::size_t frameBytes,
                Source source, int threads);
    ~PieceStream();
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    // The next piece and its frames; valid until the following call.
    const void* Next(std::int32_t& frames);

private:
    struct Slot {
        std::vector<unsigned char> bytes;
        std::int64_t batch = -1; // the batch it holds once converted; -1: none
    };
    void Work();
    std::int64_t BatchFrames(std::int64_t batch) const;
    void Convert(std::int64_t batch, Slot& slot);

    const std::int64_t m_iFrames;
    const std::int64_t m_iPieceFrames;
    const std::int64_t m_iBatchFrames;
    const std::int64_t m_iBatches;
    const std::size_t m_iFrameBytes;
    Source m_Source;

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<Slot> m_Slots;
    std::int64_t m_iClaimed = 0;  // batches taken by workers
    std::int64_t m_iConsumed = 0; // batches the writer is done with
    bool m_bStop = false;
    std::vector<std::thread> m_Workers;

    // The writer's place: the batch and the frame in it.
    std::int64_t m_iBatch = 0;
    std::int64_t m_iInBatch = 0;
};
