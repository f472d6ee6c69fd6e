// The pieces of a sound being written: in order, each as the source made it,
// for any number of threads; a piece claimed as a thread's next is the one
// that thread converts next; a sink that stops the stream gets no more, and
// an exception on any thread reaches the caller.
#include "audio/PieceStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Frame f is the value f (one 32-bit channel).
void Frames(std::int64_t first, std::int32_t count, void* out) {
    auto* v = static_cast<std::int32_t*>(out);
    for (std::int32_t i = 0; i < count; ++i) {
        v[i] = static_cast<std::int32_t>(first + i);
    }
}

void Source(std::int64_t first, std::int32_t count, void* out, PieceThread&) {
    Frames(first, count, out);
}

bool TakeAll(std::int64_t, std::int32_t, const void*) {
    return true;
}

TEST(PieceStreamTest, PiecesComeInOrderAsTheSourceMadeThem) {
    constexpr std::int64_t kPiece = 100;
    for (const std::int64_t frames : {std::int64_t{0}, std::int64_t{1}, kPiece, 57 * kPiece + 33}) {
        for (const int threads : {1, 2, 5, 16}) {
            SCOPED_TRACE(std::to_string(frames) + " frames, " + std::to_string(threads) +
                         " threads");
            std::mutex mutex;
            std::vector<std::int64_t> asked;
            std::atomic<int> handing{0};
            std::vector<std::int32_t> got;
            const bool all = StreamPieces(
                {frames, kPiece, sizeof(std::int32_t), threads},
                [&](std::int64_t first, std::int32_t count, void* out, PieceThread& thread) {
                    {
                        const std::lock_guard lock(mutex);
                        asked.push_back(first);
                    }
                    EXPECT_LE(count, kPiece);
                    EXPECT_GE(thread.Index(), 0);
                    EXPECT_LT(thread.Index(), threads);
                    Frames(first, count, out);
                },
                [&](std::int64_t first, std::int32_t count, const void* piece) {
                    // One call at a time, in order.
                    EXPECT_EQ(handing.fetch_add(1), 0);
                    EXPECT_EQ(first, static_cast<std::int64_t>(got.size()));
                    EXPECT_GT(count, 0);
                    const auto* v = static_cast<const std::int32_t*>(piece);
                    got.insert(got.end(), v, v + count);
                    handing.fetch_sub(1);
                    return true;
                });
            EXPECT_TRUE(all);
            ASSERT_EQ(static_cast<std::int64_t>(got.size()), frames);
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], static_cast<std::int32_t>(i));
            }
            // Every piece converted once.
            EXPECT_EQ(static_cast<std::int64_t>(asked.size()), (frames + kPiece - 1) / kPiece);
        }
    }
}

// A source that claims the next piece of its thread on every other piece
// (as an encoder carrying a sample over does): what a thread claimed is
// what it converts next, and nothing is converted twice or left out.
TEST(PieceStreamTest, AClaimedPieceIsItsThreadsNext) {
    constexpr std::int64_t kPiece = 10;
    constexpr std::int64_t kPieces = 500;
    for (const int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::map<int, std::vector<std::int64_t>> order; // pieces by thread, as converted
        std::map<int, std::vector<std::int64_t>> claims;
        ASSERT_TRUE(StreamPieces(
            {kPieces * kPiece, kPiece, sizeof(std::int32_t), threads},
            [&](std::int64_t first, std::int32_t count, void* out, PieceThread& thread) {
                Frames(first, count, out);
                const std::int64_t next = (first / kPiece) % 2 == 0 ? thread.ClaimNext() : -2;
                EXPECT_EQ(next == -2 ? -2 : thread.ClaimNext(), next); // asked twice, one answer
                const std::lock_guard lock(mutex);
                order[thread.Index()].push_back(first);
                claims[thread.Index()].push_back(next);
            },
            TakeAll));
        std::vector<int> converted(kPieces, 0);
        for (const auto& [index, firsts] : order) {
            ASSERT_LT(index, threads);
            for (std::size_t i = 0; i < firsts.size(); ++i) {
                ++converted[static_cast<std::size_t>(firsts[i] / kPiece)];
                const std::int64_t claimed = claims[index][i];
                if (claimed >= 0) {
                    ASSERT_LT(i + 1, firsts.size());
                    EXPECT_EQ(firsts[i + 1], claimed);
                }
            }
        }
        EXPECT_EQ(converted, std::vector<int>(kPieces, 1));
    }
}

TEST(PieceStreamTest, AStoppedStreamEndsAndAFailureReachesTheCaller) {
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        // The sink gives up after two pieces (a full disk): it is not called
        // again, and the threads that wait for free slots end.
        int taken = 0;
        EXPECT_FALSE(
            StreamPieces({1000000, 100, sizeof(std::int32_t), threads}, Source,
                         [&](std::int64_t, std::int32_t, const void*) { return ++taken < 2; }));
        EXPECT_EQ(taken, 2);
        // The source runs out of memory on one piece.
        const auto failing = [](std::int64_t first, std::int32_t count, void* out,
                                PieceThread& thread) {
            if (first == 5000) {
                throw std::bad_alloc();
            }
            Source(first, count, out, thread);
        };
        EXPECT_THROW(StreamPieces({100000, 100, sizeof(std::int32_t), threads}, failing, TakeAll),
                     std::bad_alloc);
    }
}

} // namespace
