// PieceStream: the pieces of a sound being written, converted ahead on a few
// threads and handed to the writing thread in order.
//
// The writer takes piece after piece (Next); meanwhile workers convert the
// pieces that follow into a small ring of buffers, so that the conversion
// of a long result runs beside the writing and never holds more than
// (workers + 2) pieces; up to four workers unless asked for more. With one thread the writing
// thread converts each piece itself. The source is called for distinct
// ranges from several threads at once and must allow it.
//
// One writing thread; the workers end with the stream.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class PieceStream {
public:
    // Fills frames first .. first + count - 1 into out.
    using Source = std::function<void(std::int64_t first, std::int32_t count, void* out)>;

    // frames in pieces of pieceFrames (the last may be shorter), each frame
    // frameBytes in memory; at most mostWorkers workers (more for work
    // heavier than a conversion, such as encoding).
    PieceStream(std::int64_t frames, std::int64_t pieceFrames, std::size_t frameBytes,
                Source source, int threads, int mostWorkers = kMostWorkers);

    // Converting is quick beside writing: a few threads keep ahead of it.
    static constexpr int kMostWorkers = 4;
    ~PieceStream();
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;

    // The next piece and its frames (0 and null after the last); valid until
    // the following call.
    const void* Next(std::int32_t& frames);

private:
    struct Slot {
        // Left uninitialised: the conversion fills it, and untouched memory
        // costs the writing thread no page faults before the first piece.
        std::unique_ptr<unsigned char[]> bytes;
        std::int64_t piece = -1; // the piece it holds once converted; -1: none
    };
    void Work();
    std::int32_t Frames(std::int64_t piece) const;
    void Convert(std::int64_t piece, Slot& slot);

    const std::int64_t m_iFrames;
    const std::int64_t m_iPieceFrames;
    const std::int64_t m_iPieces;
    const std::size_t m_iFrameBytes;
    Source m_Source;

    // Each side is woken only when the other has something for it: the
    // writer when the piece it waits for is done, one worker when a slot
    // comes free while workers wait for one.
    std::mutex m_Mutex;
    std::condition_variable m_WriterWake;
    std::condition_variable m_WorkerWake;
    std::vector<Slot> m_Slots;
    std::int64_t m_iClaimed = 0;  // pieces taken by workers
    std::int64_t m_iConsumed = 0; // pieces the writer is done with
    std::int64_t m_iAwaited = -1; // the piece the writer waits for; -1: none
    int m_iIdleWorkers = 0;       // workers waiting for a free slot
    bool m_bStop = false;
    std::vector<std::thread> m_Workers;
    std::int64_t m_iNext = 0; // the writer's next piece
};
