// The FFT plan: against a textbook FFT in long double at every size, known
// spectra, the out-of-place forward transform and the inverse's scale, both
// vector paths giving the same bits, and one plan shared by threads.
#include "fft/RealFFT.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

using LComplex = std::complex<long double>;

std::vector<double> RandomSamples(std::int32_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<double> x(static_cast<std::size_t>(n));
    for (double& v : x) {
        v = d(rng);
    }
    return x;
}

// Recursive radix-2 decimation in time, e^(-2 pi i k n / N), unscaled.
std::vector<LComplex> TextbookFFT(const std::vector<LComplex>& a) {
    const std::size_t n = a.size();
    if (n == 1) {
        return a;
    }
    std::vector<LComplex> even(n / 2), odd(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) {
        even[i] = a[2 * i];
        odd[i] = a[2 * i + 1];
    }
    const std::vector<LComplex> e = TextbookFFT(even), o = TextbookFFT(odd);
    std::vector<LComplex> out(n);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const long double angle = -2 * std::numbers::pi_v<long double> *
                                  static_cast<long double>(k) / static_cast<long double>(n);
        const LComplex t = std::polar(1.0L, angle) * o[k];
        out[k] = e[k] + t;
        out[k + n / 2] = e[k] - t;
    }
    return out;
}

// The packed spectrum of x: DC, real parts, Nyquist, imaginary parts, all
// times 2 / sqrt(N).
std::vector<double> ReferencePacked(const std::vector<double>& x) {
    const std::size_t n = x.size(), h = n / 2;
    const std::vector<LComplex> X = TextbookFFT(std::vector<LComplex>(x.begin(), x.end()));
    const long double s = 2 / std::sqrt(static_cast<long double>(n));
    std::vector<double> packed(n);
    packed[0] = static_cast<double>(X[0].real() * s);
    packed[h] = static_cast<double>(X[h].real() * s);
    for (std::size_t k = 1; k < h; ++k) {
        packed[k] = static_cast<double>(X[k].real() * s);
        packed[h + k] = static_cast<double>(X[k].imag() * s);
    }
    return packed;
}

// Largest difference, relative to the RMS of want.
double RelativeError(const std::vector<double>& got, const std::vector<double>& want) {
    double err = 0, energy = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        err = std::max(err, std::fabs(got[i] - want[i]));
        energy += want[i] * want[i];
    }
    return err / std::sqrt(energy / static_cast<double>(want.size()));
}

TEST(RealFFTTest, MatchesATextbookFFTAtEverySize) {
    for (std::int32_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const std::vector<double> x = RandomSamples(n, static_cast<std::uint32_t>(n));
        const RealFFT fft(n);
        FFTWork work(n);
        std::vector<double> data = x;
        fft.Forward(data.data(), work);
        const std::vector<double> spectrum = data;
        EXPECT_LT(RelativeError(data, ReferencePacked(x)), 1e-14);
        fft.Inverse(data.data(), work);
        EXPECT_LT(RelativeError(data, x), 1e-14);
        // A scale other than 1 on the way back, which plans treat apart.
        std::vector<double> half(x.size());
        std::transform(x.begin(), x.end(), half.begin(), [](double v) { return v / 2; });
        data = spectrum;
        fft.Inverse(data.data(), work, 0.5);
        EXPECT_LT(RelativeError(data, half), 1e-14);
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
    fft.Inverse(x.data(), work, 2.0);
    for (std::int32_t i = 0; i < n; ++i) {
        ASSERT_NEAR(x[static_cast<std::size_t>(i)],
                    2.0 * std::cos(2.0 * std::numbers::pi * 37 * i / n), 1e-13);
    }
}

// From in to data: the same bits as in place, in left alone, and not a
// double written outside data's N (guards on both sides). A work space
// larger than the plan serves too.
TEST(RealFFTTest, OutOfPlaceForwardWritesOnlyItsOutput) {
    constexpr double kGuard = 1234.5;
    FFTWork work(65536);
    for (std::int32_t n : {2, 4, 16, 32, 128, 512, 8192}) {
        SCOPED_TRACE(n);
        const RealFFT fft(n);
        const std::vector<double> x = RandomSamples(n, 99);
        std::vector<double> inPlace = x;
        fft.Forward(inPlace.data(), work);
        std::vector<double> guarded(static_cast<std::size_t>(n) + 16, kGuard);
        fft.Forward(x.data(), guarded.data() + 8, work);
        EXPECT_EQ(x, RandomSamples(n, 99));
        EXPECT_EQ(std::memcmp(guarded.data() + 8, inPlace.data(), sizeof(double) * inPlace.size()),
                  0);
        for (std::size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(guarded[i], kGuard);
            EXPECT_EQ(guarded[guarded.size() - 1 - i], kGuard);
        }
    }
}

// Samples of 0, -0, 1 and -1: many sums cancel exactly, and the sign of an
// exact zero depends on the operands' order, so a kernel that reorders them
// shows here even where random samples would round alike.
std::vector<double> CancellingSamples(std::int32_t n, std::uint32_t seed) {
    std::vector<double> x(static_cast<std::size_t>(n));
    std::mt19937 rng(seed);
    for (double& v : x) {
        const std::uint32_t r = rng() % 4;
        v = r == 0 ? 0.0 : r == 1 ? -0.0 : r == 2 ? 1.0 : -1.0;
    }
    return x;
}

// The morph's thread-count identity rests on every thread computing the
// same bits; beyond that, a result does not depend on the machine's vector
// width at all.
TEST(RealFFTTest, BothPathsGiveTheSameBits) {
    for (std::int32_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        const RealFFT fastest(n), baseline(n, FFTPath::Baseline);
        FFTWork work(n);
        std::vector<std::vector<double>> inputs = {RandomSamples(n, 5)};
        for (std::uint32_t seed = 0; seed < 8; ++seed) {
            inputs.push_back(CancellingSamples(n, seed));
        }
        for (const std::vector<double>& x : inputs) {
            std::vector<double> a = x, b = x;
            fastest.Forward(a.data(), work);
            baseline.Forward(b.data(), work);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0);
            fastest.Inverse(a.data(), work, 0.75);
            baseline.Inverse(b.data(), work, 0.75);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof(double) * a.size()), 0);
        }
    }
}

// The transform that adds a constant as it reads gives the bits of the
// samples added to first, at every size and on both paths; also where the
// constant turns -0 into 0.
TEST(RealFFTTest, ForwardAddsAsIfTheSamplesWereAddedFirst) {
    for (std::int32_t n = 2; n <= 65536; n *= 2) {
        SCOPED_TRACE(n);
        FFTWork work(n);
        for (const FFTPath path : {FFTPath::Fastest, FFTPath::Baseline}) {
            const RealFFT fft(n, path);
            for (const std::vector<double>& x : {RandomSamples(n, 3), CancellingSamples(n, 4)}) {
                for (const double add : {0.0, -0.75, 1e-3}) {
                    std::vector<double> added = x, out(x.size());
                    for (double& v : added) {
                        v += add;
                    }
                    fft.Forward(added.data(), work);
                    fft.Forward(x.data(), out.data(), work, add);
                    ASSERT_EQ(std::memcmp(out.data(), added.data(), sizeof(double) * out.size()), 0)
                        << add;
                }
            }
        }
    }
}

TEST(RealFFTTest, OnePlanServesManyThreadsAlike) {
    const std::int32_t n = 8192;
    const RealFFT fft(n);
    std::vector<double> alone = RandomSamples(n, 7);
    FFTWork work(n);
    fft.Forward(alone.data(), work);
    std::vector<std::vector<double>> results(6, alone);
    std::vector<std::thread> threads;
    for (auto& r : results) {
        threads.emplace_back([&fft, &r] {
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
    for (std::int32_t rep = 0; rep < 50; ++rep) {
        fft.Inverse(expected.data(), work);
        fft.Forward(expected.data(), work);
    }
    for (const auto& r : results) {
        EXPECT_EQ(r, expected);
    }
}

} // namespace
