// PieceStream: the pieces of a sound being written, converted on several
// threads and handed to the writing in order.
//
// StreamPieces cuts the frames into pieces, converts each into a slot of a
// small ring, and hands the converted pieces to the sink one after another,
// in order. The threads share both jobs: each converts the next piece that
// has a free slot, and the thread that completes the piece the sink waits
// for hands it over, with any that follow it and are done already. So no
// thread only waits for another (a writer that sleeps between pieces is
// woken late when every CPU converts), the calling thread works as one of
// them, and a long result never holds more than its slots. With one thread
// the calling thread converts and hands over piece after piece.
//
// The source is called for distinct pieces from several threads at once
// and must allow it; the sink is called on one thread at a time, any of
// them, and what it did is seen by the next call. An exception from either
// (std::bad_alloc) ends the stream and is thrown again on the calling
// thread once every thread has ended.
#pragma once

#include <cstdint>
#include <functional>

struct PieceLayout {
    std::int64_t frames = 0;      // frames in all
    std::int64_t pieceFrames = 1; // frames a piece (the last may be shorter)
    std::size_t frameBytes = 1;   // bytes a frame takes in a slot
    int threads = 1;              // threads to convert on, the calling one among them
};

// The thread a piece is converted on, for a source that keeps work of its
// own on each thread (an encoder that cannot end a piece without a sample
// that follows it).
class PieceThread {
public:
    // 0 for the calling thread, 1 .. threads - 1 for the others.
    virtual int Index() const = 0;
    // Reserves the piece this thread converts next and returns its first
    // frame, or -1 when there is none for it (none is left, or the thread
    // is to hand this piece over first; then its work ends with this
    // piece); the same answer every time within one piece's call.
    virtual std::int64_t ClaimNext() = 0;

protected:
    ~PieceThread() = default;
};

// Fills frames first .. first + count - 1 into out.
using PieceSource =
    std::function<void(std::int64_t first, std::int32_t count, void* out, PieceThread& thread)>;
// Takes a converted piece, in order; false stops the stream there.
using PieceSink = std::function<bool(std::int64_t first, std::int32_t count, const void* piece)>;

// True when the sink took every piece; false when it stopped the stream
// (no more pieces are handed to it then).
bool StreamPieces(const PieceLayout& layout, const PieceSource& source, const PieceSink& sink);
