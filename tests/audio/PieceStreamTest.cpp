// The pieces of a sound being written: in order, each as the source made it,
// for any number of converting threads, and a stream left early ends.
#include "audio/PieceStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Frame f is the value f (one 32-bit channel).
void Frames(std::int64_t first, std::int32_t count, void* out) {
    auto* v = static_cast<std::int32_t*>(out);
    for (std::int32_t i = 0; i < count; ++i) {
        v[i] = static_cast<std::int32_t>(first + i);
    }
}

TEST(PieceStreamTest, PiecesComeInOrderAsTheSourceMadeThem) {
    constexpr std::int64_t kPiece = 100;
    for (const std::int64_t frames : {std::int64_t{0}, std::int64_t{1}, kPiece, 7 * kPiece + 33}) {
        for (const int threads : {1, 2, 5, 16}) {
            SCOPED_TRACE(std::to_string(frames) + " frames, " + std::to_string(threads) +
                         " threads");
            std::mutex mutex;
            std::vector<std::int64_t> asked;
            PieceStream stream(
                frames, kPiece, sizeof(std::int32_t),
                [&](std::int64_t first, std::int32_t count, void* out) {
                    {
                        const std::lock_guard lock(mutex);
                        asked.push_back(first);
                    }
                    EXPECT_LE(count, kPiece);
                    Frames(first, count, out);
                },
                threads);
            std::vector<std::int32_t> got;
            for (;;) {
                std::int32_t n = -1;
                const void* piece = stream.Next(n);
                if (n == 0) {
                    EXPECT_EQ(piece, nullptr);
                    break;
                }
                ASSERT_GT(n, 0);
                ASSERT_LE(n, kPiece);
                const auto* v = static_cast<const std::int32_t*>(piece);
                got.insert(got.end(), v, v + n);
            }
            ASSERT_EQ(static_cast<std::int64_t>(got.size()), frames);
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], static_cast<std::int32_t>(i));
            }
            // Every piece converted once.
            EXPECT_EQ(static_cast<std::int64_t>(asked.size()), (frames + kPiece - 1) / kPiece);
        }
    }
}

TEST(PieceStreamTest, AStreamLeftEarlyEnds) {
    // The writer gives up after two pieces (a full disk): the workers that
    // wait for free slots end with the stream.
    PieceStream stream(1000000, 100, sizeof(std::int32_t), Frames, 8);
    std::int32_t n = 0;
    EXPECT_NE(stream.Next(n), nullptr);
    EXPECT_NE(stream.Next(n), nullptr);
}

} // namespace
