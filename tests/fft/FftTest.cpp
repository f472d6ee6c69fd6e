// The real FFT against the defining formula and its known answers: packed
// layout, 2/sqrt(N) scaling, the spacing rule, the round trip at every size,
// table reuse across sizes, directions and threads, and the power and
// conjugate products on the packed layout.
#include "fft/BLOFFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

using LComplex = std::complex<long double>;
constexpr long double kTwoPi = 2 * std::numbers::pi_v<long double>;

Block RandomBlock(std::int32_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    Block b(n);
    for (std::int32_t i = 0; i < n; ++i) {
        b.At(i) = dist(rng);
    }
    return b;
}

std::vector<double> Elements(const Block& b) {
    return std::vector<double>(b.Data(), b.Data() + b.GetSize());
}

// e^(-2 pi i m / n) for m < n, in long double; the sums below index it
// with k j mod n.
std::vector<LComplex> Roots(std::size_t n) {
    std::vector<LComplex> roots(n);
    for (std::size_t m = 0; m < n; ++m) {
        const long double angle =
            kTwoPi * static_cast<long double>(m) / static_cast<long double>(n);
        roots[m] = LComplex(std::cos(angle), -std::sin(angle));
    }
    return roots;
}

// The packed spectrum straight from X[k] = (2/sqrt N) sum x[n] e^(-2 pi i k n / N).
std::vector<double> ReferenceSpectrum(const std::vector<double>& x) {
    const std::size_t n = x.size(), h = n / 2;
    const std::vector<LComplex> roots = Roots(n);
    std::vector<double> packed(n);
    for (std::size_t k = 0; k <= h; ++k) {
        LComplex sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            sum += static_cast<long double>(x[j]) * roots[(k * j) % n];
        }
        sum *= 2 / std::sqrt(static_cast<long double>(n));
        if (k == 0) {
            packed[0] = static_cast<double>(sum.real());
        } else if (k == h) {
            packed[h] = static_cast<double>(sum.real());
        } else {
            packed[k] = static_cast<double>(sum.real());
            packed[h + k] = static_cast<double>(sum.imag());
        }
    }
    return packed;
}

// The samples of a packed spectrum: x[n] = (1/sqrt N) (X[0]/2 + sum over
// k = 1 ... h-1 of Re(X[k] e^(+2 pi i k n / N))) + (-1)^n X[h] / (2 sqrt N).
std::vector<double> ReferenceSamples(const std::vector<double>& packed) {
    const std::size_t n = packed.size(), h = n / 2;
    const long double root = std::sqrt(static_cast<long double>(n));
    const std::vector<LComplex> roots = Roots(n);
    std::vector<double> x(n);
    for (std::size_t j = 0; j < n; ++j) {
        long double sum = packed[0] / 2.0L;
        for (std::size_t k = 1; k < h; ++k) {
            // Re((a + ib) e^(+i angle)) with roots holding e^(-i angle).
            const LComplex w = roots[(k * j) % n];
            sum += packed[k] * w.real() + packed[h + k] * w.imag();
        }
        const long double nyquist = (j % 2 == 0 ? 1 : -1) * packed[h] / (2 * root);
        x[j] = static_cast<double>(sum / root + nyquist);
    }
    return x;
}

double Rms(const std::vector<double>& v) {
    double sum = 0;
    for (double e : v) {
        sum += e * e;
    }
    return std::sqrt(sum / static_cast<double>(v.size()));
}

// Largest difference between two sequences, relative to the RMS of the second.
double RelativeError(const std::vector<double>& got, const std::vector<double>& want) {
    double err = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        err = std::max(err, std::fabs(got[i] - want[i]));
    }
    return err / Rms(want);
}

class FftSizes : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(FftSizes, ForwardMatchesTheDefiningSum) {
    const std::int32_t n = GetParam();
    for (unsigned seed : {1u, 2u}) {
        Block b = RandomBlock(n, seed);
        const std::vector<double> want = ReferenceSpectrum(Elements(b));
        ForwardFFT(b);
        EXPECT_EQ(b.Domain(), dmComp);
        EXPECT_LT(RelativeError(Elements(b), want), 1e-14) << "N = " << n;
    }
}

TEST_P(FftSizes, InverseMatchesTheDefiningSum) {
    const std::int32_t n = GetParam();
    Block b = RandomBlock(n, 3);
    b.Domain() = dmComp;
    const std::vector<double> want = ReferenceSamples(Elements(b));
    InverseFFT(b);
    EXPECT_EQ(b.Domain(), dmTime);
    EXPECT_LT(RelativeError(Elements(b), want), 1e-14) << "N = " << n;
}

INSTANTIATE_TEST_SUITE_P(SmallSizes, FftSizes,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048));

// Forward then inverse at every size the library accepts, up to 65536.
TEST(FftRoundTrip, ReturnsTheSamplesAtEverySize) {
    for (std::int32_t n = 2; n <= 65536; n *= 2) {
        Block b = RandomBlock(n, static_cast<unsigned>(n));
        b.Start() = 0.25;
        b.Delta() = 1.0 / 44100.0;
        const std::vector<double> x = Elements(b);
        ForwardFFT(b);
        InverseFFT(b);
        EXPECT_LT(RelativeError(Elements(b), x), 1e-12) << "N = " << n;
        EXPECT_EQ(b.Domain(), dmTime);
        EXPECT_DOUBLE_EQ(b.Delta(), 1.0 / 44100.0);
        EXPECT_EQ(b.Start(), 0.25);
    }
}

TEST(FftSpacing, EachTransformInvertsTheStepTimesTheSize) {
    Block b(1024);
    b.Delta() = 1.0 / 44100.0;
    b.Start() = -2.0;
    ForwardFFT(b);
    EXPECT_DOUBLE_EQ(b.Delta(), 44100.0 / 1024.0); // the bin width in Hz
    EXPECT_EQ(b.Start(), -2.0);
    Block s(8); // a spectrum with an arbitrary step
    s.Delta() = 0.5;
    InverseFFT(s);
    EXPECT_DOUBLE_EQ(s.Delta(), 0.25);
}

// Block of n values f(i).
template <class F>
Block Sampled(std::int32_t n, F f) {
    Block b(n);
    for (std::int32_t i = 0; i < n; ++i) {
        b.At(i) = f(i);
    }
    return b;
}

// Expects every element to be 0 except those listed.
void ExpectOnly(const Block& b, const std::vector<std::pair<std::int32_t, double>>& nonZero) {
    std::vector<double> want(static_cast<std::size_t>(b.GetSize()), 0.0);
    for (auto [i, v] : nonZero) {
        want[static_cast<std::size_t>(i)] = v;
    }
    for (std::int32_t i = 0; i < b.GetSize(); ++i) {
        EXPECT_NEAR(b.Data()[i], want[static_cast<std::size_t>(i)], 1e-12)
            << "element " << i << " of " << b.GetSize();
    }
}

TEST(FftKnownAnswers, ConstantGivesOnlyTheDcTerm) {
    for (std::int32_t n : {2, 8, 64, 4096}) {
        Block b = Sampled(n, [](std::int32_t) { return 1.5; });
        ForwardFFT(b);
        ExpectOnly(b, {{0, 2 * 1.5 * std::sqrt(n)}});
    }
}

TEST(FftKnownAnswers, AlternatingGivesOnlyTheNyquistTerm) {
    for (std::int32_t n : {2, 8, 64, 4096}) {
        Block b = Sampled(n, [](std::int32_t i) { return i % 2 == 0 ? 1.0 : -1.0; });
        ForwardFFT(b);
        ExpectOnly(b, {{n / 2, 2 * std::sqrt(n)}});
    }
}

// A cosine of k periods lands on the real part of bin k, a sine on its
// imaginary part with a minus sign (the transform's kernel is e^(-i...)).
TEST(FftKnownAnswers, CosineAndSineOfWholePeriods) {
    struct Case {
        std::int32_t n, k;
    };
    for (Case c :
         {Case{4, 1}, Case{16, 1}, Case{16, 7}, Case{512, 3}, Case{512, 128}, Case{8192, 4095}}) {
        // k i mod N keeps the angle small, and so the samples accurate.
        const auto angle = [&](std::int32_t i) {
            return 2 * std::numbers::pi * static_cast<double>(c.k * i % c.n) / c.n;
        };
        Block cosine = Sampled(c.n, [&](std::int32_t i) { return std::cos(angle(i)); });
        ForwardFFT(cosine);
        ExpectOnly(cosine, {{c.k, std::sqrt(c.n)}});
        Block sine = Sampled(c.n, [&](std::int32_t i) { return std::sin(angle(i)); });
        ForwardFFT(sine);
        ExpectOnly(sine, {{c.n / 2 + c.k, -std::sqrt(c.n)}});
    }
}

TEST(FftKnownAnswers, TwoSamples) {
    Block b(2);
    b.At(0) = 3.0;
    b.At(1) = -1.25;
    ForwardFFT(b);
    EXPECT_NEAR(b.At(0), std::sqrt(2.0) * (3.0 - 1.25), 1e-15);
    EXPECT_NEAR(b.At(1), std::sqrt(2.0) * (3.0 + 1.25), 1e-15);
    InverseFFT(b);
    EXPECT_NEAR(b.At(0), 3.0, 1e-15);
    EXPECT_NEAR(b.At(1), -1.25, 1e-15);
}

// The morph builds its window this way: a Hann window of peak 1/sqrt(N).
TEST(FftKnownAnswers, InverseOfTheHannSpectrum) {
    for (std::int32_t n : {4, 16, 512, 65536}) {
        Block b(n);
        b.At(0) = 1.0;
        b.At(1) = -0.5;
        InverseFFT(b);
        for (std::int32_t i = 0; i < n; ++i) {
            const double want = (1 - std::cos(2 * std::numbers::pi * i / n)) / (2 * std::sqrt(n));
            ASSERT_NEAR(b.At(i), want, 1e-15) << "element " << i << " of " << n;
        }
    }
}

// Sizes and directions in every order: each result must be right whatever
// the transform before it built.
TEST(FftTables, AlternatingSizesAndDirections) {
    const std::int32_t sizes[] = {512, 64, 512, 2, 65536, 16, 512};
    std::vector<Block> blocks;
    std::vector<std::vector<double>> samples, spectra;
    for (std::int32_t n : sizes) {
        blocks.push_back(RandomBlock(n, static_cast<unsigned>(blocks.size() + 10)));
        samples.push_back(Elements(blocks.back()));
        spectra.push_back(n <= 4096 ? ReferenceSpectrum(samples.back()) : std::vector<double>{});
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        ForwardFFT(blocks[i]);
        if (!spectra[i].empty()) {
            EXPECT_LT(RelativeError(Elements(blocks[i]), spectra[i]), 1e-14) << "forward " << i;
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        InverseFFT(blocks[i]);
        EXPECT_LT(RelativeError(Elements(blocks[i]), samples[i]), 1e-13) << "inverse " << i;
        if (i == 2) {
            ReleaseTables(); // the next transforms rebuild what they need
        }
    }
}

// Every thread has its own tables: transforms of mixed sizes on several
// threads at once give exactly what one thread gives.
TEST(FftTables, ThreadsGiveTheSameResults) {
    const std::int32_t sizes[] = {16, 512, 4096, 64, 512, 32768};
    std::vector<std::vector<double>> want;
    for (std::int32_t n : sizes) {
        Block b = RandomBlock(n, static_cast<unsigned>(n));
        ForwardFFT(b);
        want.push_back(Elements(b));
    }
    const int nThreads = 6;
    std::vector<int> mismatches(nThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (std::size_t i = 0; i < std::size(sizes); ++i) {
                    // Each thread starts at another size, so that the sizes
                    // in use differ from thread to thread.
                    const std::size_t s = (i + static_cast<std::size_t>(t)) % std::size(sizes);
                    Block b = RandomBlock(sizes[s], static_cast<unsigned>(sizes[s]));
                    ForwardFFT(b);
                    mismatches[t] += Elements(b) != want[s];
                    InverseFFT(b);
                }
                if (round % 7 == t) {
                    ReleaseTables();
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < nThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
}

TEST(FftPower, SumsTheSquaresOfEachPair) {
    Block b(8);
    const double v[] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) {
        b.At(i) = v[i];
    }
    b.Domain() = dmComp;
    ToPower(b);
    EXPECT_EQ(b.Domain(), dmPower);
    EXPECT_EQ(Elements(b), (std::vector<double>{26, 40, 58, 80, 0, 0, 0, 0}));
}

// Element 0 pairs the DC term with the Nyquist term: X[0]^2 + X[h]^2.
TEST(FftPower, AfterTheTransformDcAndNyquistShareElementZero) {
    const std::int32_t n = 16;
    Block b = Sampled(n, [](std::int32_t i) {
        return 0.5 + (i % 2 == 0 ? 1.0 : -1.0) + std::cos(2 * std::numbers::pi * 3 * i / 16);
    });
    ToPower(ForwardFFT(b));
    const double dc = 2 * 0.5 * 4, nyquist = 2 * 4;
    ExpectOnly(b, {{0, dc * dc + nyquist * nyquist}, {3, 16}});
}

TEST(FftPower, AnalyzeWithoutOptionsIsThePowerSpectrum) {
    const std::int32_t n = 64;
    Block b =
        Sampled(n, [](std::int32_t i) { return std::sin(2 * std::numbers::pi * 5 * i / 64); });
    b.Delta() = 0.001;
    Analyze(b, false, false);
    EXPECT_EQ(b.Domain(), dmPower);
    EXPECT_DOUBLE_EQ(b.Delta(), 1000.0 / 64);
    ExpectOnly(b, {{5, 64}});
}

// Smoothing acts on the spectrum before the power is taken, the decibels
// after: a constant's lone DC term X spreads to (X/2, -X/4) before squaring,
// and the zeros take the smallest power as their floor.
TEST(FftPower, AnalyzeSmoothsBeforeAndConvertsAfterThePower) {
    const std::int32_t n = 32;
    Block b = Sampled(n, [](std::int32_t) { return 1.0; });
    Analyze(b, true, true);
    const double x = 2 * std::sqrt(32.0);
    const double peak = 10 * std::log10(x * x / 4), floor = 10 * std::log10(x * x / 16);
    EXPECT_NEAR(b.At(0), peak, 1e-12);
    for (std::int32_t i = 1; i < n; ++i) {
        EXPECT_NEAR(b.At(i), floor, 1e-12) << "element " << i;
    }
}

// (1 + 2i) conj(3 + 4i) = 11 + 2i and (0 + 1i) conj(1 + 2i) = 2 + 1i.
TEST(FftMulConjugate, MultipliesByTheConjugateBinByBin) {
    Block a(4), b(4);
    const double av[] = {1, 0, 2, 1}, bv[] = {3, 1, 4, 2};
    for (int i = 0; i < 4; ++i) {
        a.At(i) = av[i];
        b.At(i) = bv[i];
    }
    a.Domain() = dmComp;
    b.Domain() = dmTime; // neither checked nor changed
    a.MulConjugate(b);
    EXPECT_EQ(Elements(a), (std::vector<double>{11, 2, 2, 1}));
    EXPECT_EQ(a.Domain(), dmComp);
    EXPECT_EQ(Elements(b), (std::vector<double>{3, 1, 4, 2}));
}

// A spectrum times its own conjugate holds its power in the real parts.
TEST(FftMulConjugate, WithItselfGivesThePower) {
    Block a = RandomBlock(256, 7);
    ForwardFFT(a);
    Block power(a);
    ToPower(power);
    const Block copy(a);
    a.MulConjugate(copy);
    for (std::int32_t k = 0; k < 128; ++k) {
        EXPECT_NEAR(a.At(k), power.At(k), 1e-13) << "bin " << k;
        EXPECT_NEAR(a.At(128 + k), 0.0, 1e-13) << "bin " << k;
    }
}

} // namespace
