// Real FFT on Blocks.
//
// Scheme. A real transform of N = 2h samples is a complex transform of h
// points on z[m] = x[2m] + i x[2m+1], followed by a linear split step that
// separates the spectra of the even and the odd samples. The inverse runs the
// same road backwards: an inverse split step rebuilds Z, and the forward
// complex transform of the swapped pair (Im Z, Re Z) yields the swapped
// inverse transform, so one set of twiddles serves both directions.
//
// The complex transform works on split real and imaginary arrays:
// - forward (decimation in time): a first pass reads z in bit-reversed order
//   and takes r-point DFTs (r = 1, 2, 4 or 8, no twiddles); radix-4 stages,
//   each two radix-2 stages fused, follow and leave Z in natural order;
// - inverse (decimation in frequency): radix-4 stages on Z in natural order,
//   then the r-point pass, which writes the samples back in natural order.
// Each radix-4 stage stores its twiddles w^j contiguously, so that its inner
// loop is unit-stride over all arrays and vectorises; w^2j and w^3j are
// computed in the loop, which with FMA is cheaper than loading them. The
// tables come from accurate sine and cosine values, reduced to the first
// quadrant so that quarter turns are exact.
//
// Tables and scratch arrays are kept per thread and per size; a transform of
// a known size allocates nothing.
#include "block/BLOFFT.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace {

// e^(-2 pi i k / n) = c + i s, computed in the first quadrant.
void Twiddle(std::int64_t k, std::int64_t n, double& c, double& s) {
    k %= n;
    const std::int64_t quadrant = 4 * k / n;
    const std::int64_t rest = 4 * k - quadrant * n; // angle = (quadrant + rest / n) quarter turns
    const long double angle = std::numbers::pi_v<long double> / 2 * static_cast<long double>(rest) /
                              static_cast<long double>(n);
    const double cr = static_cast<double>(std::cos(angle));
    const double sr = static_cast<double>(std::sin(angle));
    switch (quadrant) {
    case 0:
        c = cr, s = -sr;
        break;
    case 1:
        c = -sr, s = -cr;
        break;
    case 2:
        c = -cr, s = sr;
        break;
    default:
        c = sr, s = cr;
        break;
    }
}

std::uint32_t ReverseBits(std::uint32_t v, int bits) {
    std::uint32_t rev = 0;
    for (int b = 0; b < bits; ++b) {
        rev = (rev << 1) | ((v >> b) & 1u);
    }
    return rev;
}

// Arrays that are walked side by side start this many doubles apart from a
// multiple of 4 KiB, so that their streams fall into different cache sets.
constexpr std::int32_t kPad = 8;

// Everything a transform of one size needs.
struct Plan {
    explicit Plan(int iLogHalf);
    Plan(const Plan&) = delete; // re and im point into work
    Plan& operator=(const Plan&) = delete;

    // The twiddles of the radix-4 stage with quarter length L:
    // c[j] + i s[j] = e^(-2 pi i j / 4L) for j < L.
    struct Stage {
        const double *c, *s;
    };
    Stage StageAt(std::int32_t L) const;

    std::int32_t h;    // complex points
    std::int32_t r;    // radix of the twiddle-free pass
    std::int32_t nGrp; // h / r groups in that pass
    // Bit reversal of g over log2(nGrp) bits, for g < nGrp.
    std::vector<std::int32_t> base;
    // Stages L = r, 4r, ..., h/4, each two arrays of L + kPad doubles.
    std::vector<double> stages;
    // e^(-2 pi i k / N) for k = 0 ... h/2, for the split step.
    std::vector<double> splitC, splitS;
    // Scratch: the real parts at re, the imaginary parts at im.
    std::vector<double> work;
    double* re;
    double* im;
};

// Offset of stage L in Plan::stages: two arrays for each of r, 4r, ... L/4.
std::size_t StageOffset(std::int32_t r, std::int32_t L) {
    std::size_t offset = 0;
    for (std::int32_t l = r; l < L; l *= 4) {
        offset += 2 * static_cast<std::size_t>(l + kPad);
    }
    return offset;
}

Plan::Plan(int iLogHalf)
    : h(1 << iLogHalf), r(iLogHalf == 0       ? 1
                          : iLogHalf == 1     ? 2
                          : iLogHalf % 2 == 0 ? 4
                                              : 8),
      nGrp(h / r), base(static_cast<std::size_t>(nGrp)), stages(StageOffset(r, h)),
      splitC(static_cast<std::size_t>(h / 2 + 1)), splitS(splitC.size()),
      work(static_cast<std::size_t>(2 * h + kPad)), re(work.data()), im(work.data() + h + kPad) {
    const int bits = std::countr_zero(static_cast<std::uint32_t>(nGrp));
    for (std::int32_t g = 0; g < nGrp; ++g) {
        base[g] = static_cast<std::int32_t>(ReverseBits(static_cast<std::uint32_t>(g), bits));
    }
    for (std::int32_t L = r; L < h; L *= 4) {
        double* c = stages.data() + StageOffset(r, L);
        double* s = c + L + kPad;
        for (std::int32_t j = 0; j < L; ++j) {
            Twiddle(j, 4 * L, c[j], s[j]);
        }
    }
    for (std::int32_t k = 0; k <= h / 2; ++k) {
        Twiddle(k, 2 * h, splitC[k], splitS[k]);
    }
}

Plan::Stage Plan::StageAt(std::int32_t L) const {
    const double* c = stages.data() + StageOffset(r, L);
    return {c, c + L + kPad};
}

// The twiddle-table cache: one plan per size, per thread, so that transforms
// on several threads never share state. A thread's plans are released when
// the thread ends (for the main thread, at program exit).
struct TableCache {
    std::array<std::unique_ptr<Plan>, 31> plans; // indexed by log2(h)
    ~TableCache() { Release(); }
    void Release() {
        for (std::unique_ptr<Plan>& plan : plans) {
            plan.reset();
        }
    }
};
thread_local TableCache tCache;

// log2(N / 2). Log2 reports a size that is not a power of two; N / 2 must be
// one as well, which rules out N = 1.
int HalfLog2(std::int32_t N) {
    if (N >= 2 && (N & (N - 1)) == 0) {
        return std::countr_zero(static_cast<std::uint32_t>(N)) - 1;
    }
    Log2(N);
    return Log2(N / 2);
}

Plan& GetPlan(int iLogHalf) {
    std::unique_ptr<Plan>& plan = tCache.plans[static_cast<std::size_t>(iLogHalf)];
    if (!plan) {
        plan = std::make_unique<Plan>(iLogHalf);
    }
    return *plan;
}

// r-point DFTs in natural order, in place on y[0 ... r-1]; forward sign.
struct Cx {
    double re, im;
};
inline Cx operator+(Cx a, Cx b) {
    return {a.re + b.re, a.im + b.im};
}
inline Cx operator-(Cx a, Cx b) {
    return {a.re - b.re, a.im - b.im};
}
inline Cx MulMinusI(Cx a) {
    return {a.im, -a.re};
}

inline void Dft2(Cx* y) {
    const Cx a = y[0], b = y[1];
    y[0] = a + b;
    y[1] = a - b;
}

// y[0], y[s], y[2s], y[3s].
inline void Dft4(Cx* y, int s = 1) {
    const Cx t0 = y[0] + y[2 * s], t1 = y[0] - y[2 * s];
    const Cx t2 = y[s] + y[3 * s], t3 = MulMinusI(y[s] - y[3 * s]);
    y[0] = t0 + t2;
    y[2 * s] = t0 - t2;
    y[s] = t1 + t3;
    y[3 * s] = t1 - t3;
}

inline void Dft8(Cx* y) {
    constexpr double c = std::numbers::sqrt2 / 2;
    Dft4(y, 2);     // even samples -> E[k] at y[2k]
    Dft4(y + 1, 2); // odd samples -> O[k] at y[2k+1]
    const Cx o0 = y[1], o1 = y[3], o2 = y[5], o3 = y[7];
    const Cx w1 = {c * (o1.re + o1.im), c * (o1.im - o1.re)};  // e^(-i pi/4) O[1]
    const Cx w2 = MulMinusI(o2);                               // -i O[2]
    const Cx w3 = {c * (o3.im - o3.re), -c * (o3.re + o3.im)}; // e^(-3i pi/4) O[3]
    const Cx e0 = y[0], e1 = y[2], e2 = y[4], e3 = y[6];
    y[0] = e0 + o0;
    y[4] = e0 - o0;
    y[1] = e1 + w1;
    y[5] = e1 - w1;
    y[2] = e2 + w2;
    y[6] = e2 - w2;
    y[3] = e3 + w3;
    y[7] = e3 - w3;
}

template <int R>
inline void SmallDft(Cx* y) {
    if constexpr (R == 2) {
        Dft2(y);
    } else if constexpr (R == 4) {
        Dft4(y);
    } else if constexpr (R == 8) {
        Dft8(y);
    }
}

// The first pass of the forward transform: group g takes the R samples
// z[base[g] + q G] (q < R, G = h / R), which is how bit-reversed order
// spreads them, and leaves their R-point DFT at re, im[g R ...]. The loop
// runs over the samples in order (base is its own inverse), so that reads
// stream and each group's writes fill whole cache lines.
template <int R>
[[gnu::always_inline]] inline void GatherDft(const Plan& p, const double* __restrict x,
                                             double* __restrict re, double* __restrict im) {
    const std::int32_t G = p.nGrp;
    for (std::int32_t b = 0; b < G; ++b) {
        const std::int32_t g = p.base[b];
        const double* src = x + 2 * b;
        Cx y[R];
#pragma GCC unroll 8
        for (int q = 0; q < R; ++q) {
            y[q] = {src[2 * q * G], src[2 * q * G + 1]};
        }
        SmallDft<R>(y);
#pragma GCC unroll 8
        for (int t = 0; t < R; ++t) {
            re[g * R + t] = y[t].re;
            im[g * R + t] = y[t].im;
        }
    }
}

// The last pass of the inverse transform, the mirror of GatherDft: the
// R-point DFT of re, im[g R ...] goes to z[base[g] + u G], times dScale,
// again in the order of the samples.
// The arrays hold i conj(.), so real and imaginary parts change places.
template <int R>
[[gnu::always_inline]] inline void DftScatter(const Plan& p, const double* __restrict re,
                                              const double* __restrict im, double* __restrict x,
                                              double dScale) {
    const std::int32_t G = p.nGrp;
    for (std::int32_t b = 0; b < G; ++b) {
        const std::int32_t g = p.base[b];
        Cx y[R];
#pragma GCC unroll 8
        for (int t = 0; t < R; ++t) {
            y[t] = {re[g * R + t], im[g * R + t]};
        }
        SmallDft<R>(y);
        double* dst = x + 2 * b;
#pragma GCC unroll 8
        for (int u = 0; u < R; ++u) {
            dst[2 * u * G] = dScale * y[u].im;
            dst[2 * u * G + 1] = dScale * y[u].re;
        }
    }
}

// One radix-4 decimation-in-time butterfly column: the four quarters
// (p0 ... p3, each L long) of a block of 4L points become their 4L-point DFT.
[[gnu::always_inline]] inline void Dit4(double* __restrict r0, double* __restrict i0,
                                        double* __restrict r1, double* __restrict i1,
                                        double* __restrict r2, double* __restrict i2,
                                        double* __restrict r3, double* __restrict i3,
                                        const Plan::Stage& tw, std::int32_t L) {
    const double* __restrict c = tw.c;
    const double* __restrict s = tw.s;
    // L is a multiple of 4; the inner loop of fixed length vectorises
    // without a scalar tail, also under -O2's cheap cost model.
    for (std::int32_t j0 = 0; j0 < L; j0 += 4) {
        for (std::int32_t j = j0; j < j0 + 4; ++j) {
            // w = c + i s, w^2, w^3
            const double c1 = c[j], s1 = s[j];
            const double c2 = c1 * c1 - s1 * s1, s2 = 2 * c1 * s1;
            const double c3 = c1 * c2 - s1 * s2, s3 = c1 * s2 + s1 * c2;
            // a1 w^2, a2 w, a3 w^3
            const double x1r = r1[j] * c2 - i1[j] * s2;
            const double x1i = r1[j] * s2 + i1[j] * c2;
            const double x2r = r2[j] * c1 - i2[j] * s1;
            const double x2i = r2[j] * s1 + i2[j] * c1;
            const double x3r = r3[j] * c3 - i3[j] * s3;
            const double x3i = r3[j] * s3 + i3[j] * c3;
            const double b0r = r0[j] + x1r, b0i = i0[j] + x1i;
            const double b1r = r0[j] - x1r, b1i = i0[j] - x1i;
            const double t2r = x2r + x3r, t2i = x2i + x3i;
            // (x2 - x3) times -i
            const double t3r = x2i - x3i, t3i = x3r - x2r;
            r0[j] = b0r + t2r;
            i0[j] = b0i + t2i;
            r2[j] = b0r - t2r;
            i2[j] = b0i - t2i;
            r1[j] = b1r + t3r;
            i1[j] = b1i + t3i;
            r3[j] = b1r - t3r;
            i3[j] = b1i - t3i;
        }
    }
}

// The transpose of Dit4: decimation in frequency, natural order in,
// the quarters' inputs for the next stage out.
[[gnu::always_inline]] inline void Dif4(double* __restrict r0, double* __restrict i0,
                                        double* __restrict r1, double* __restrict i1,
                                        double* __restrict r2, double* __restrict i2,
                                        double* __restrict r3, double* __restrict i3,
                                        const Plan::Stage& tw, std::int32_t L) {
    const double* __restrict c = tw.c;
    const double* __restrict s = tw.s;
    // L is a multiple of 4; the inner loop of fixed length vectorises
    // without a scalar tail, also under -O2's cheap cost model.
    for (std::int32_t j0 = 0; j0 < L; j0 += 4) {
        for (std::int32_t j = j0; j < j0 + 4; ++j) {
            // w = c + i s, w^2, w^3
            const double c1 = c[j], s1 = s[j];
            const double c2 = c1 * c1 - s1 * s1, s2 = 2 * c1 * s1;
            const double c3 = c1 * c2 - s1 * s2, s3 = c1 * s2 + s1 * c2;
            const double t0r = r0[j] + r2[j], t0i = i0[j] + i2[j];
            const double t1r = r1[j] + r3[j], t1i = i1[j] + i3[j];
            const double t2r = r0[j] - r2[j], t2i = i0[j] - i2[j];
            // (a1 - a3) times -i
            const double t3r = i1[j] - i3[j], t3i = r3[j] - r1[j];
            const double y1r = t0r - t1r, y1i = t0i - t1i;
            const double y2r = t2r + t3r, y2i = t2i + t3i;
            const double y3r = t2r - t3r, y3i = t2i - t3i;
            r0[j] = t0r + t1r;
            i0[j] = t0i + t1i;
            r1[j] = y1r * c2 - y1i * s2;
            i1[j] = y1r * s2 + y1i * c2;
            r2[j] = y2r * c1 - y2i * s1;
            i2[j] = y2r * s1 + y2i * c1;
            r3[j] = y3r * c3 - y3i * s3;
            i3[j] = y3r * s3 + y3i * c3;
        }
    }
}

// Complex DFT of z[m] = x[2m] + i x[2m+1] into p.re, p.im (natural order,
// unscaled).
[[gnu::always_inline]] inline void ComplexForward(Plan& p, const double* x) {
    double* re = p.re;
    double* im = p.im;
    const std::int32_t r = p.r;
    switch (r) {
    case 1:
        GatherDft<1>(p, x, re, im);
        break;
    case 2:
        GatherDft<2>(p, x, re, im);
        break;
    case 4:
        GatherDft<4>(p, x, re, im);
        break;
    default:
        GatherDft<8>(p, x, re, im);
        break;
    }
    for (std::int32_t L = r; L < p.h; L *= 4) {
        const Plan::Stage tw = p.StageAt(L);
        for (std::int32_t b = 0; b < p.h; b += 4 * L) {
            Dit4(re + b, im + b, re + b + L, im + b + L, re + b + 2 * L, im + b + 2 * L,
                 re + b + 3 * L, im + b + 3 * L, tw, L);
        }
    }
}

// Inverse of ComplexForward, apart from the factor h: re, im hold
// i conj(Z) on entry; x receives z = sum Z[k] e^(+2 pi i k m / h) times
// dScale.
[[gnu::always_inline]] inline void ComplexInverse(Plan& p, double* x, double dScale) {
    double* re = p.re;
    double* im = p.im;
    const std::int32_t r = p.r;
    for (std::int32_t L = p.h / 4; L >= r; L /= 4) {
        const Plan::Stage tw = p.StageAt(L);
        for (std::int32_t b = 0; b < p.h; b += 4 * L) {
            Dif4(re + b, im + b, re + b + L, im + b + L, re + b + 2 * L, im + b + 2 * L,
                 re + b + 3 * L, im + b + 3 * L, tw, L);
        }
    }
    switch (r) {
    case 1:
        DftScatter<1>(p, re, im, x, dScale);
        break;
    case 2:
        DftScatter<2>(p, re, im, x, dScale);
        break;
    case 4:
        DftScatter<4>(p, re, im, x, dScale);
        break;
    default:
        DftScatter<8>(p, re, im, x, dScale);
        break;
    }
}

// Z (natural order in re, im) to the packed spectrum of the real sequence,
// times dScale. With E = Z[k] + conj Z[h-k], O = (Z[k] - conj Z[h-k]) / i
// and W = e^(-2 pi i k / N): X[k] = E + W O and X[h-k] = conj(E - W O).
[[gnu::always_inline]] inline void SplitForward(const Plan& p, double* __restrict out,
                                                double dScale) {
    const std::int32_t h = p.h;
    const double* __restrict re = p.re;
    const double* __restrict im = p.im;
    const double* __restrict wc = p.splitC.data();
    const double* __restrict ws = p.splitS.data();
    // Four disjoint output ranges: real parts up and down, imaginary parts
    // up and down.
    double* __restrict reUp = out;
    double* __restrict reDown = out + h;
    double* __restrict imUp = out + h;
    double* __restrict imDown = out + 2 * h;
    for (std::int32_t k = 1; k < h / 2; ++k) {
        const double er = re[k] + re[h - k], ei = im[k] - im[h - k];
        const double dr = re[k] - re[h - k], di = im[k] + im[h - k];
        // W (di - i dr)
        const double tr = wc[k] * di + ws[k] * dr;
        const double ti = ws[k] * di - wc[k] * dr;
        reUp[k] = dScale * (er + tr);
        imUp[k] = dScale * (ei + ti);
        reDown[-k] = dScale * (er - tr);
        imDown[-k] = dScale * (ti - ei);
    }
    out[0] = 2 * dScale * (re[0] + im[0]);
    out[h] = 2 * dScale * (re[0] - im[0]);
    if (h >= 2) {
        out[h / 2] = 2 * dScale * re[h / 2];
        out[h + h / 2] = -2 * dScale * im[h / 2];
    }
}

// The inverse of SplitForward, without its scale: from the packed spectrum in
// to i conj(2 Z) in re, im. E = X[k] + conj X[h-k], O = conj(W) (X[k] -
// conj X[h-k]) and 2 Z[k] = E + i O, 2 Z[h-k] = conj E + i conj O.
[[gnu::always_inline]] inline void SplitInverse(const double* __restrict in, double* __restrict re,
                                                double* __restrict im, const double* __restrict wc,
                                                const double* __restrict ws, std::int32_t h) {
    for (std::int32_t k = 1; k < h / 2; ++k) {
        const double ar = in[k], ai = in[h + k];
        const double br = in[h - k], bi = in[2 * h - k];
        const double er = ar + br, ei = ai - bi;
        const double fr = ar - br, fi = ai + bi;
        const double orr = wc[k] * fr + ws[k] * fi;
        const double oi = wc[k] * fi - ws[k] * fr;
        // Stored as i conj(.): the real part holds the imaginary part.
        re[k] = ei + orr;
        im[k] = er - oi;
        re[h - k] = orr - ei;
        im[h - k] = er + oi;
    }
    re[0] = in[0] - in[h];
    im[0] = in[0] + in[h];
    if (h >= 2) {
        re[h / 2] = -2 * in[h + h / 2];
        im[h / 2] = 2 * in[h / 2];
    }
}

// The whole transform of one direction, compiled twice: for the baseline
// (SSE2) and for processors with AVX2 and FMA, chosen once at load time.
// The AVX2 version takes about a third less time at 512 points. Tests build
// the baseline alone with KELVANE_FFT_BASELINE_ONLY.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    !defined(KELVANE_FFT_BASELINE_ONLY)
#define KELVANE_FFT_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define KELVANE_FFT_CLONES
#endif

KELVANE_FFT_CLONES void RealForward(Plan& p, double* x, double dScale) {
    ComplexForward(p, x);
    SplitForward(p, x, dScale);
}

KELVANE_FFT_CLONES void RealInverse(Plan& p, double* x, double dScale) {
    SplitInverse(x, p.re, p.im, p.splitC.data(), p.splitS.data(), p.h);
    ComplexInverse(p, x, dScale);
}

} // namespace

Block& ForwardFFT(Block& block) {
    const std::int32_t N = block.GetSize();
    Plan& p = GetPlan(HalfLog2(N));
    double* x = block.Data();
    RealForward(p, x, 1.0 / std::sqrt(static_cast<double>(N)));
    block.Delta() = 1.0 / (N * block.Delta());
    block.Domain() = dmComp;
    return block;
}

Block& InverseFFT(Block& block) {
    const std::int32_t N = block.GetSize();
    Plan& p = GetPlan(HalfLog2(N));
    double* x = block.Data();
    RealInverse(p, x, 0.5 / std::sqrt(static_cast<double>(N)));
    block.Delta() = 1.0 / (N * block.Delta());
    block.Domain() = dmTime;
    return block;
}

Block& ToPower(Block& block) {
    const std::int32_t N = block.GetSize();
    const std::int32_t h = N / 2;
    double* x = block.Data();
    for (std::int32_t k = 0; k < h; ++k) {
        x[k] = x[k] * x[k] + x[h + k] * x[h + k];
    }
    std::fill(x + h, x + N, 0.0);
    block.Domain() = dmPower;
    return block;
}

Block& Analyze(Block& block, bool smooth, bool decibels) {
    ForwardFFT(block);
    if (smooth) {
        block.HannSmooth();
    }
    ToPower(block);
    if (decibels) {
        block.ToDecibels();
    }
    return block;
}

Block& Block::MulConjugate(const Block& nt) {
    BLOCK_ASSERT(nt.GetSize() == m_iSize);
    const std::int32_t h = m_iSize / 2;
    double* x = m_pData;
    const double* y = nt.m_pData;
    for (std::int32_t k = 0; k < h; ++k) {
        const double a = x[k], b = x[h + k];
        const double p = y[k], q = y[h + k];
        x[k] = a * p + b * q;
        x[h + k] = b * p - q * a;
    }
    return *this;
}

void ReleaseTables() {
    tCache.Release();
}
