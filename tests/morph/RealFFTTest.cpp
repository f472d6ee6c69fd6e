// The morph's planned FFT: the signal library's transforms, to rounding.
#include "morph/RealFFT.h"
#include "block/BLOFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

// Checks a planned real FFT against the Block transforms, against spectra known in closed form,
// and for one plan shared by several threads. A const RealFFT made for one size is paired with an
// FFTWork for that size, and Forward and Inverse overwrite the array they get, so data needed
// later is copied first. Random input is seeded, so a failing run repeats.
Block RandomBlock(std::int32_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    Block b(n);
    for (std::int32_t i = 0; i < n; ++i) {
        b.At(i) = d(rng);
    }
    return b;
}

TEST(RealFFTTest, MatchesTheLibraryTransformsAtEverySize) {
    for (std::int32_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const Block x = RandomBlock(n, static_cast<std::uint32_t>(n));
        Block expected(x);
        ForwardFFT(expected);
        std::vector<double> got(x.Data(), x.Data() + n);
        const RealFFT fft(n);
        FFTWork work(n);
        fft.Forward(got.data(), work);
        // The bound grows with sqrt N because the spectrum's values do: 2.56e-11 at n = 65536,
        // where sqrt N is 256.
        const double tolerance = 1e-13 * std::sqrt(static_cast<double>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(got[static_cast<std::size_t>(i)], expected.At(i), tolerance) << i;
        }
        // And back: the inverse of the library's spectrum, and the samples.
        std::vector<double> spectrum(expected.Data(), expected.Data() + n);
        // Starts from the library's spectrum, not from got, so an error in Forward cannot cancel
        // one in Inverse.
        fft.Inverse(spectrum.data(), work);
        InverseFFT(expected);
        for (std::int32_t i = 0; i < n; ++i) {
            ASSERT_NEAR(spectrum[static_cast<std::size_t>(i)], expected.At(i), 1e-13) << i;
            ASSERT_NEAR(spectrum[static_cast<std::size_t>(i)], x.At(i), 1e-13) << i;
        }
    }
}

TEST(RealFFTTest, KnownSpectra) {
    const std::int32_t n = 1024, h = n / 2;
    const RealFFT fft(n);
    FFTWork work(n);
    // A constant: DC 2 a sqrt N and exact zeros elsewhere, which keeps
    // digital silence free of rounding noise.
    std::vector<double> x(n, -7.5);
    fft.Forward(x.data(), work);
    // sqrt 1024 is 32, so this expects -480.
    EXPECT_NEAR(x[0], 2.0 * -7.5 * std::sqrt(1024.0), 1e-11);
    for (std::int32_t i = 1; i < n; ++i) {
        ASSERT_EQ(x[static_cast<std::size_t>(i)], 0.0) << i;
    }
    // 1, -1, 1, ...: the Nyquist term 2 sqrt N.
    for (std::int32_t i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = i % 2 == 0 ? 1.0 : -1.0;
    }
    fft.Forward(x.data(), work);
    for (std::int32_t i = 0; i < n; ++i) {
        // Slot h = 512 should hold 64; like DC it carries the factor 2, which the cosine's bin
        // below does not.
        ASSERT_NEAR(x[static_cast<std::size_t>(i)], i == h ? 2.0 * std::sqrt(1024.0) : 0.0, 1e-12);
    }
    // A cosine of 37 periods: sqrt N in bin 37. Then the scale of Inverse.
    for (std::int32_t i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)] = std::cos(2.0 * std::numbers::pi * 37 * i / n);
    }
    fft.Forward(x.data(), work);
    for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(x[static_cast<std::size_t>(i)], i == 37 ? std::sqrt(1024.0) : 0.0, 1e-12);
    }
    // Undoes the spectrum just computed in x; the last argument multiplies the samples, so the
    // cosine returns with amplitude 2.
    fft.Inverse(x.data(), work, 2.0);
    for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(x[static_cast<std::size_t>(i)],
                    2.0 * std::cos(2.0 * std::numbers::pi * 37 * i / n), 1e-13);
    }
}

TEST(RealFFTTest, OnePlanServesManyThreadsAlike) {
    const std::int32_t n = 8192;
    const RealFFT fft(n);
    const Block x = RandomBlock(n, 7);
    std::vector<double> alone(x.Data(), x.Data() + n);
    FFTWork work(n);
    fft.Forward(alone.data(), work);
    std::vector<std::vector<double>> results(6, alone);
    std::vector<std::thread> threads;
    for (auto& r : results) {
        // r refers to an element of results, which must not be resized while the threads run.
        threads.emplace_back([&fft, &r] {
            // The plan is shared, but the work space is written to, so each thread needs its own.
            FFTWork own(fft.Size());
            for (int rep = 0; rep < 50; ++rep) {
                fft.Inverse(r.data(), own);
                fft.Forward(r.data(), own);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<double> expected = alone;
    // Rounding can shift the last bits on each round trip, so the reference repeats the same 50
    // trips on one thread.
    for (std::int32_t rep = 0; rep < 50; ++rep) {
        fft.Inverse(expected.data(), work);
        fft.Forward(expected.data(), work);
    }
    for (const auto& r : results) {
        // Exact equality, without a tolerance, lets even a last-bit difference between threads
        // show.
        EXPECT_EQ(r, expected);
    }
}

} // namespace
