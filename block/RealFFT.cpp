#include "block/RealFFT.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

// The real transform of N = 2n samples is a complex transform of n points on
// z[j] = x[2j] + i x[2j + 1], followed by a linear split step that separates
// the spectra of the even and the odd samples. The inverse runs the road
// backwards: a merge step rebuilds Z, and the forward complex transform with
// real and imaginary parts exchanged yields the inverse one.
//
// The complex transform is a radix-4 Stockham autosort FFT on split real and
// imaginary arrays, ending in a twiddle-free stage of radix 4, or 8 when
// log2 n is odd. Radix-4 stage (s, m) reads s interleaved sub-transforms of
// length m from x and writes s * 4 of length m / 4 to y:
//     a_j = x[q + s (p + j m/4)],  y[q + s (4p + t)] = W_m^(pt) sum_j a_j (-i)^(jt)
// for p < m/4 and q < s. The stages ping-pong between two buffers, and the
// output comes out in natural order without a bit-reversal pass.
//
// Butterflies read the four quarters of their input at once, which lie a
// power of two apart; without padding they fall into one cache set and
// thrash. Arrays of kPaddedFrom or more points therefore carry kPad unused
// doubles after each quarter. Layout::At maps a logical index to its place.
//
// The kernels are written once for vectors of W doubles and compiled for
// W = 4 with AVX2 and for W = 2 on the baseline processor (RealFFTKernels
// below); a plan picks one pair of entry points. Lanes never mix in the
// arithmetic, and AVX2 without FMA contracts nothing, so both give the same
// bits.

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) &&                             \
    !defined(KELVANE_FFT_BASELINE_ONLY)
// Clang refuses 32-byte vectors in the signatures of the baseline functions
// the kernels are written as; its builds (fuzzing, coverage) take the
// baseline path alone, as do tests built with KELVANE_FFT_BASELINE_ONLY.
#define KELVANE_FFT_AVX2 1
#endif

namespace {

constexpr std::int32_t kPaddedFrom = 64; // complex points
constexpr std::int32_t kPad = 8;         // one cache line
constexpr std::int32_t kArrayGap = 16;   // doubles between work arrays
constexpr std::size_t kAlign = 8;        // doubles: arrays start on a cache line

typedef double V2 __attribute__((vector_size(16)));
typedef double V4 __attribute__((vector_size(32)));

template <int W>
struct VecOf;
template <>
struct VecOf<2> {
    using Type = V2;
};
template <>
struct VecOf<4> {
    using Type = V4;
};
template <int W>
using Vec = typename VecOf<W>::Type;

template <int W>
[[gnu::always_inline]] inline Vec<W> Load(const double* p) {
    Vec<W> v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
[[gnu::always_inline]] inline void Store(double* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}

template <int W>
[[gnu::always_inline]] inline Vec<W> Broadcast(double d) {
    if constexpr (W == 2) {
        return V2{d, d};
    } else {
        return V4{d, d, d, d};
    }
}

// The lanes in reverse order.
template <typename V>
[[gnu::always_inline]] inline V Reverse(V v) {
    if constexpr (sizeof(V) == sizeof(V2)) {
        return __builtin_shufflevector(v, v, 1, 0);
    } else {
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
    }
}

// W complex values from x[2q ...] (real and imaginary parts interleaved)
// into a vector of real parts and one of imaginary parts.
template <int W>
[[gnu::always_inline]] inline void LoadInterleaved(const double* x, Vec<W>& re, Vec<W>& im) {
    const Vec<W> lo = Load<W>(x);
    const Vec<W> hi = Load<W>(x + W);
    if constexpr (W == 2) {
        re = __builtin_shufflevector(lo, hi, 0, 2);
        im = __builtin_shufflevector(lo, hi, 1, 3);
    } else {
        re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6);
        im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7);
    }
}

// out[t] holds output t of W butterflies side by side (lane l: butterfly
// l); y[4 l + t] receives it.
template <int W>
[[gnu::always_inline]] inline void StoreTransposed(double* y, const Vec<W>* out) {
    if constexpr (W == 2) {
        Store(y, __builtin_shufflevector(out[0], out[1], 0, 2));
        Store(y + 2, __builtin_shufflevector(out[2], out[3], 0, 2));
        Store(y + 4, __builtin_shufflevector(out[0], out[1], 1, 3));
        Store(y + 6, __builtin_shufflevector(out[2], out[3], 1, 3));
    } else {
        const V4 t0 = __builtin_shufflevector(out[0], out[1], 0, 4, 2, 6);
        const V4 t1 = __builtin_shufflevector(out[0], out[1], 1, 5, 3, 7);
        const V4 t2 = __builtin_shufflevector(out[2], out[3], 0, 4, 2, 6);
        const V4 t3 = __builtin_shufflevector(out[2], out[3], 1, 5, 3, 7);
        Store(y, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
        Store(y + 4, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
        Store(y + 8, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
        Store(y + 12, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
    }
}

// One radix-4 butterfly on values of type T (double or a vector): the
// 4-point DFT of a0..a3, outputs 1..3 multiplied by the twiddles w1..w3.
template <typename T>
[[gnu::always_inline]] inline void Butterfly4(T a0r, T a0i, T a1r, T a1i, T a2r, T a2i, T a3r,
                                              T a3i, T w1r, T w1i, T w2r, T w2i, T w3r, T w3i,
                                              T* yr, T* yi) {
    const T t0r = a0r + a2r, t0i = a0i + a2i;
    const T t1r = a0r - a2r, t1i = a0i - a2i;
    const T t2r = a1r + a3r, t2i = a1i + a3i;
    const T t3r = a1r - a3r, t3i = a1i - a3i;
    const T c1r = t1r + t3i, c1i = t1i - t3r;
    const T c2r = t0r - t2r, c2i = t0i - t2i;
    const T c3r = t1r - t3i, c3i = t1i + t3r;
    yr[0] = t0r + t2r;
    yi[0] = t0i + t2i;
    yr[1] = c1r * w1r - c1i * w1i;
    yi[1] = c1r * w1i + c1i * w1r;
    yr[2] = c2r * w2r - c2i * w2i;
    yi[2] = c2r * w2i + c2i * w2r;
    yr[3] = c3r * w3r - c3i * w3i;
    yi[3] = c3r * w3i + c3i * w3r;
}

// The 4-point DFT without twiddles, for the last stage (m = 4).
template <typename T>
[[gnu::always_inline]] inline void Dft4(T a0r, T a0i, T a1r, T a1i, T a2r, T a2i, T a3r, T a3i,
                                        T* yr, T* yi) {
    const T t0r = a0r + a2r, t0i = a0i + a2i;
    const T t1r = a0r - a2r, t1i = a0i - a2i;
    const T t2r = a1r + a3r, t2i = a1i + a3i;
    const T t3r = a1r - a3r, t3i = a1i - a3i;
    yr[0] = t0r + t2r;
    yi[0] = t0i + t2i;
    yr[1] = t1r + t3i;
    yi[1] = t1i - t3r;
    yr[2] = t0r - t2r;
    yi[2] = t0i - t2i;
    yr[3] = t1r - t3i;
    yi[3] = t1i + t3r;
}

// The 8-point DFT without twiddles, for the last stage (m = 8) when log2 n
// is odd: two 4-point DFTs of the even and odd inputs, joined by the eighth
// roots of unity.
template <typename T>
[[gnu::always_inline]] inline void Dft8(const T* ar, const T* ai, T* yr, T* yi, T half) {
    T er[4], ei[4], orr[4], oi[4];
    Dft4(ar[0], ai[0], ar[2], ai[2], ar[4], ai[4], ar[6], ai[6], er, ei);
    Dft4(ar[1], ai[1], ar[3], ai[3], ar[5], ai[5], ar[7], ai[7], orr, oi);
    // o1 * (1 - i) / sqrt 2, o2 * (-i), o3 * -(1 + i) / sqrt 2
    const T w1r = (orr[1] + oi[1]) * half, w1i = (oi[1] - orr[1]) * half;
    const T w2r = oi[2], w2i = -orr[2];
    const T w3r = (oi[3] - orr[3]) * half, w3i = -(orr[3] + oi[3]) * half;
    yr[0] = er[0] + orr[0];
    yi[0] = ei[0] + oi[0];
    yr[4] = er[0] - orr[0];
    yi[4] = ei[0] - oi[0];
    yr[1] = er[1] + w1r;
    yi[1] = ei[1] + w1i;
    yr[5] = er[1] - w1r;
    yi[5] = ei[1] - w1i;
    yr[2] = er[2] + w2r;
    yi[2] = ei[2] + w2i;
    yr[6] = er[2] - w2r;
    yi[6] = ei[2] - w2i;
    yr[3] = er[3] + w3r;
    yi[3] = ei[3] + w3i;
    yr[7] = er[3] - w3r;
    yi[7] = ei[3] - w3i;
}

constexpr double kHalfSqrt2 = 0.70710678118654752440;

// The spectrum of the real sequence from the transform Z of its even and odd
// samples, for the pair of bins k and j = n - k, a + ib = Z[k] and c + id =
// Z[j]. T is double or a vector; for vectors the j side runs backwards, so
// its vectors are reversed.
template <typename T>
[[gnu::always_inline]] inline void SplitPair(T a, T b, T c, T d, T cr, T sn, T scale, T& kr, T& ki,
                                             T& jr, T& ji) {
    const T ci = -sn;
    const T sr = a + c, si = b + d, dr = a - c, di = b - d;
    kr = (sr + cr * si + ci * dr) * scale;
    ki = (di + ci * si - cr * dr) * scale;
    jr = (sr - cr * si - ci * dr) * scale;
    ji = (-di + ci * si - cr * dr) * scale;
}

// The inverse of SplitPair, up to the factor 1 / (2 sqrt N) that the
// interleaving applies.
template <typename T>
[[gnu::always_inline]] inline void MergePair(T a, T b, T c, T d, T cs, T sn, T& kr, T& ki, T& jr,
                                             T& ji) {
    const T pr = (a - c) * cs - (b + d) * sn;
    const T qr = (a - c) * sn + (b + d) * cs;
    kr = a + c - qr;
    ki = b - d + pr;
    jr = a + c + qr;
    ji = d - b + pr;
}

// Runs f(k0, k1, offK, offJ) over the bins k = 1 .. n/2 in stretches where
// both k and n - k stay in one quarter of the padded layout.
template <typename F>
[[gnu::always_inline]] inline void ForEachBinStretch(const RealFFT::Layout& lay, std::int32_t n,
                                                     F f) {
    std::int32_t k = 1;
    while (k <= n / 2) {
        const std::int32_t qk = k >> lay.quarterShift;
        const std::int32_t qj = (n - k) >> lay.quarterShift;
        std::int32_t end = n / 2 + 1;
        end = std::min(end, (qk + 1) * lay.quarter);
        end = std::min(end, n - qj * lay.quarter + 1);
        f(k, end, qk * lay.pad, qj * lay.pad);
        k = end;
    }
}

// cos and sin of 2 pi k / n for any k, n a power of two: one octant is
// computed, the rest follows by symmetry, so that the values at multiples of
// pi / 4 come out exact and symmetric.
class RootTable {
public:
    explicit RootTable(std::int64_t n) : m_n(n), m_Eighth(n / 8) {
        m_Cos.resize(static_cast<std::size_t>(m_Eighth) + 1);
        m_Sin.resize(m_Cos.size());
        for (std::int64_t r = 0; r <= m_Eighth; ++r) {
            const double a =
                2.0 * std::numbers::pi * static_cast<double>(r) / static_cast<double>(n);
            m_Cos[static_cast<std::size_t>(r)] = r == 0 ? 1.0 : std::cos(a);
            m_Sin[static_cast<std::size_t>(r)] = r == 0 ? 0.0 : std::sin(a);
        }
        if (m_Eighth > 0) {
            m_Cos.back() = m_Sin.back() = std::numbers::sqrt2 / 2.0;
        }
    }

    void At(std::int64_t k, double& c, double& s) const {
        k %= m_n;
        if (m_Eighth == 0) {
            // n is 1, 2 or 4: every root is a quarter turn.
            static constexpr double kCos[] = {1.0, 0.0, -1.0, 0.0};
            static constexpr double kSin[] = {0.0, 1.0, 0.0, -1.0};
            const std::int64_t q = 4 * k / m_n;
            c = kCos[q];
            s = kSin[q];
            return;
        }
        const std::int64_t quarter = 2 * m_Eighth;
        const std::int64_t q = k / quarter, r = k % quarter;
        double cr, sr;
        if (r <= m_Eighth) {
            cr = m_Cos[static_cast<std::size_t>(r)];
            sr = m_Sin[static_cast<std::size_t>(r)];
        } else {
            cr = m_Sin[static_cast<std::size_t>(quarter - r)];
            sr = m_Cos[static_cast<std::size_t>(quarter - r)];
        }
        switch (q) {
        case 0:
            c = cr, s = sr;
            break;
        case 1:
            c = -sr, s = cr;
            break;
        case 2:
            c = -cr, s = -sr;
            break;
        default:
            c = sr, s = -cr;
            break;
        }
    }

private:
    std::int64_t m_n, m_Eighth;
    std::vector<double> m_Cos, m_Sin;
};

} // namespace

// The transforms for vectors of W doubles. Everything is inlined into the
// four entry points at the end, so that the AVX2 ones compile it all for
// AVX2.
struct RealFFTKernels {
    using Layout = RealFFT::Layout;

    // The first stage (s = 1, m / 4 a multiple of 4): W butterflies side by
    // side along p, their outputs transposed into place.
    template <int W>
    [[gnu::always_inline]] static void Radix4First(const double* xr, const double* xi, double* yr,
                                                   double* yi, const Layout& lay, std::int32_t m,
                                                   const double* tw) {
        const std::int32_t m4 = m / 4;
        const std::int32_t d = lay.quarterStride;
        for (std::int32_t p = 0; p < m4; p += W) {
            Vec<W> outR[4], outI[4];
            Butterfly4(Load<W>(xr + p), Load<W>(xi + p), Load<W>(xr + p + d), Load<W>(xi + p + d),
                       Load<W>(xr + p + 2 * d), Load<W>(xi + p + 2 * d), Load<W>(xr + p + 3 * d),
                       Load<W>(xi + p + 3 * d), Load<W>(tw + p), Load<W>(tw + m4 + p),
                       Load<W>(tw + 2 * m4 + p), Load<W>(tw + 3 * m4 + p), Load<W>(tw + 4 * m4 + p),
                       Load<W>(tw + 5 * m4 + p), outR, outI);
            const std::int32_t o = lay.At(4 * p);
            StoreTransposed<W>(yr + o, outR);
            StoreTransposed<W>(yi + o, outI);
        }
    }

    // The same stage straight from the real samples x, read as the complex
    // sequence z[j] = x[2j] + i x[2j + 1], which saves a pass.
    template <int W>
    [[gnu::always_inline]] static void Radix4FirstReal(const double* x, double* yr, double* yi,
                                                       const Layout& lay, std::int32_t m,
                                                       const double* tw) {
        const std::int32_t m4 = m / 4;
        for (std::int32_t p = 0; p < m4; p += W) {
            Vec<W> ar[4], ai[4];
            for (std::int32_t j = 0; j < 4; ++j) {
                LoadInterleaved<W>(x + 2 * (p + j * m4), ar[j], ai[j]);
            }
            Vec<W> outR[4], outI[4];
            Butterfly4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], Load<W>(tw + p),
                       Load<W>(tw + m4 + p), Load<W>(tw + 2 * m4 + p), Load<W>(tw + 3 * m4 + p),
                       Load<W>(tw + 4 * m4 + p), Load<W>(tw + 5 * m4 + p), outR, outI);
            const std::int32_t o = lay.At(4 * p);
            StoreTransposed<W>(yr + o, outR);
            StoreTransposed<W>(yi + o, outI);
        }
    }

    // Later stages (s a multiple of 4): W butterflies side by side along q,
    // which is contiguous in both x and y.
    template <int W>
    [[gnu::always_inline]] static void Radix4Strided(const double* xr, const double* xi, double* yr,
                                                     double* yi, const Layout& lay, std::int32_t s,
                                                     std::int32_t m, const double* tw) {
        const std::int32_t m4 = m / 4;
        const std::int32_t d = lay.quarterStride;
        for (std::int32_t p = 0; p < m4; ++p) {
            const Vec<W> w1r = Broadcast<W>(tw[p]), w1i = Broadcast<W>(tw[m4 + p]);
            const Vec<W> w2r = Broadcast<W>(tw[2 * m4 + p]), w2i = Broadcast<W>(tw[3 * m4 + p]);
            const Vec<W> w3r = Broadcast<W>(tw[4 * m4 + p]), w3i = Broadcast<W>(tw[5 * m4 + p]);
            const double* ar = xr + s * p;
            const double* ai = xi + s * p;
            std::int32_t o[4];
            for (std::int32_t t = 0; t < 4; ++t) {
                o[t] = lay.At(s * (4 * p + t));
            }
            for (std::int32_t q = 0; q < s; q += W) {
                Vec<W> outR[4], outI[4];
                Butterfly4(Load<W>(ar + q), Load<W>(ai + q), Load<W>(ar + q + d),
                           Load<W>(ai + q + d), Load<W>(ar + q + 2 * d), Load<W>(ai + q + 2 * d),
                           Load<W>(ar + q + 3 * d), Load<W>(ai + q + 3 * d), w1r, w1i, w2r, w2i,
                           w3r, w3i, outR, outI);
                for (std::int32_t t = 0; t < 4; ++t) {
                    Store(yr + o[t] + q, outR[t]);
                    Store(yi + o[t] + q, outI[t]);
                }
            }
        }
    }

    // The last stage, m = radix and s = n / radix: input j and output t of
    // sub-transform q lie at offset[j] + q. W at a time when s allows.
    template <int W, int Radix>
    [[gnu::always_inline]] static void LastStage(const double* xr, const double* xi, double* yr,
                                                 double* yi, const std::int32_t* offset,
                                                 std::int32_t s) {
        std::int32_t q = 0;
        for (; q + W <= s; q += W) {
            Vec<W> ar[Radix], ai[Radix], outR[Radix], outI[Radix];
            for (int j = 0; j < Radix; ++j) {
                ar[j] = Load<W>(xr + offset[j] + q);
                ai[j] = Load<W>(xi + offset[j] + q);
            }
            if constexpr (Radix == 4) {
                Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], outR, outI);
            } else {
                Dft8(ar, ai, outR, outI, Broadcast<W>(kHalfSqrt2));
            }
            for (int t = 0; t < Radix; ++t) {
                Store(yr + offset[t] + q, outR[t]);
                Store(yi + offset[t] + q, outI[t]);
            }
        }
        // Only s < W is left here, which means fewer than kPaddedFrom points:
        // unpadded, input j lies at j s (cheaper than the table at the
        // smallest sizes).
        for (; q < s; ++q) {
            double ar[Radix], ai[Radix], outR[Radix], outI[Radix];
            for (int j = 0; j < Radix; ++j) {
                ar[j] = xr[j * s + q];
                ai[j] = xi[j * s + q];
            }
            if constexpr (Radix == 4) {
                Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], outR, outI);
            } else {
                Dft8(ar, ai, outR, outI, kHalfSqrt2);
            }
            for (int t = 0; t < Radix; ++t) {
                yr[t * s + q] = outR[t];
                yi[t * s + q] = outI[t];
            }
        }
    }

    // Complex FFT of n points, sum a_j e^(-2 pi i jk / n), unscaled, from
    // stage first on. Starts from a and ping-pongs with b; the result is in
    // one of the two.
    template <int W>
    [[gnu::always_inline]] static void Complex(const RealFFT& plan, double* aRe, double* aIm,
                                               double* bRe, double* bIm, const double** outRe,
                                               const double** outIm, std::size_t first) {
        const Layout& lay = plan.m_Layout;
        double* xr = aRe;
        double* xi = aIm;
        double* yr = bRe;
        double* yi = bIm;
        for (std::size_t i = first; i < plan.m_Stages.size(); ++i) {
            const RealFFT::Stage& st = plan.m_Stages[i];
            const double* tw = plan.m_Twiddles.data() + st.twiddles;
            // Stages with twiddles have m > 8, so the first has m / 4 >= 4
            // and the later ones s >= 4: each fills whole vectors.
            if (st.radix == 8) {
                LastStage<W, 8>(xr, xi, yr, yi, plan.m_LastOffsets.data(), st.stride);
            } else if (st.radix == 2) {
                // n = 2: one butterfly.
                const double ar = xr[0], ai = xi[0], br = xr[1], bi = xi[1];
                yr[0] = ar + br;
                yi[0] = ai + bi;
                yr[1] = ar - br;
                yi[1] = ai - bi;
            } else if (st.length == 4) {
                LastStage<W, 4>(xr, xi, yr, yi, plan.m_LastOffsets.data(), st.stride);
            } else if (st.stride == 1) {
                Radix4First<W>(xr, xi, yr, yi, lay, st.length, tw);
            } else {
                Radix4Strided<W>(xr, xi, yr, yi, lay, st.stride, st.length, tw);
            }
            std::swap(xr, yr);
            std::swap(xi, yi);
        }
        *outRe = xr;
        *outIm = xi;
    }

    template <int W>
    [[gnu::always_inline]] static void
    SplitSpectrum(const double* zrK, const double* ziK, const double* zrJ, const double* ziJ,
                  double* data, std::int32_t n, std::int32_t k0, std::int32_t k1,
                  const double* cosTable, const double* sinTable, double scale) {
        std::int32_t k = k0;
        for (; k + W <= k1; k += W) {
            const std::int32_t j = n - k - (W - 1);
            Vec<W> kr, ki, jr, ji;
            SplitPair(Load<W>(zrK + k), Load<W>(ziK + k), Reverse(Load<W>(zrJ + j)),
                      Reverse(Load<W>(ziJ + j)), Load<W>(cosTable + k), Load<W>(sinTable + k),
                      Broadcast<W>(scale), kr, ki, jr, ji);
            Store(data + k, kr);
            Store(data + n + k, ki);
            Store(data + j, Reverse(jr));
            Store(data + n + j, Reverse(ji));
        }
        for (; k < k1; ++k) {
            const std::int32_t j = n - k;
            double kr, ki, jr, ji;
            SplitPair(zrK[k], ziK[k], zrJ[j], ziJ[j], cosTable[k], sinTable[k], scale, kr, ki, jr,
                      ji);
            data[k] = kr;
            data[n + k] = ki;
            data[j] = jr;
            data[n + j] = ji;
        }
    }

    template <int W>
    [[gnu::always_inline]] static void
    MergeSpectrum(const double* data, double* zrK, double* ziK, double* zrJ, double* ziJ,
                  std::int32_t n, std::int32_t k0, std::int32_t k1, const double* cosTable,
                  const double* sinTable) {
        std::int32_t k = k0;
        for (; k + W <= k1; k += W) {
            const std::int32_t j = n - k - (W - 1);
            Vec<W> kr, ki, jr, ji;
            MergePair(Load<W>(data + k), Load<W>(data + n + k), Reverse(Load<W>(data + j)),
                      Reverse(Load<W>(data + n + j)), Load<W>(cosTable + k), Load<W>(sinTable + k),
                      kr, ki, jr, ji);
            Store(zrK + k, kr);
            Store(ziK + k, ki);
            Store(zrJ + j, Reverse(jr));
            Store(ziJ + j, Reverse(ji));
        }
        for (; k < k1; ++k) {
            const std::int32_t j = n - k;
            double kr, ki, jr, ji;
            MergePair(data[k], data[n + k], data[j], data[n + j], cosTable[k], sinTable[k], kr, ki,
                      jr, ji);
            zrK[k] = kr;
            ziK[k] = ki;
            zrJ[j] = jr;
            ziJ[j] = ji;
        }
    }

    // Real samples into the complex sequence z[j] = x[2j] + i x[2j + 1].
    [[gnu::always_inline]] static void Deinterleave(const double* x, double* re, double* im,
                                                    std::int32_t count) {
        for (std::int32_t j = 0; j < count; ++j) {
            re[j] = x[2 * j];
            im[j] = x[2 * j + 1];
        }
    }

    [[gnu::always_inline]] static void Interleave(const double* re, const double* im, double* x,
                                                  std::int32_t count, double scale) {
        for (std::int32_t j = 0; j < count; ++j) {
            x[2 * j] = re[j] * scale;
            x[2 * j + 1] = im[j] * scale;
        }
    }

    template <int W>
    [[gnu::always_inline]] static void Forward(const RealFFT& plan, const double* in, double* data,
                                               FFTWork& work) {
        const std::int32_t n = plan.m_iHalf;
        const Layout& lay = plan.m_Layout;
        double* aRe = work.Array(0);
        double* aIm = work.Array(1);
        const double *zr, *zi;
        const std::vector<RealFFT::Stage>& stages = plan.m_Stages;
        if (!stages.empty() && stages[0].radix == 4 && stages[0].length > 4) {
            // The first stage reads the samples themselves.
            Radix4FirstReal<W>(in, aRe, aIm, lay, stages[0].length,
                               plan.m_Twiddles.data() + stages[0].twiddles);
            Complex<W>(plan, aRe, aIm, work.Array(2), work.Array(3), &zr, &zi, 1);
        } else {
            if (lay.pad == 0) {
                Deinterleave(in, aRe, aIm, n);
            } else {
                for (std::int32_t j = 0; j < 4; ++j) {
                    Deinterleave(in + 2 * j * lay.quarter, aRe + j * lay.quarterStride,
                                 aIm + j * lay.quarterStride, lay.quarter);
                }
            }
            Complex<W>(plan, aRe, aIm, work.Array(2), work.Array(3), &zr, &zi, 0);
        }
        const double root = std::sqrt(static_cast<double>(plan.m_iSize));
        const double dc = zr[0], nyquist = zi[0];
        ForEachBinStretch(
            lay, n, [&](std::int32_t k0, std::int32_t k1, std::int32_t offK, std::int32_t offJ) {
                SplitSpectrum<W>(zr + offK, zi + offK, zr + offJ, zi + offJ, data, n, k0, k1,
                                 plan.m_SplitCos.data(), plan.m_SplitSin.data(), 1.0 / root);
            });
        data[0] = (dc + nyquist) * (2.0 / root);
        data[n] = (dc - nyquist) * (2.0 / root);
    }

    template <int W>
    [[gnu::always_inline]] static void Inverse(const RealFFT& plan, double* data, FFTWork& work,
                                               double scale) {
        const std::int32_t n = plan.m_iHalf;
        const Layout& lay = plan.m_Layout;
        double* aRe = work.Array(0);
        double* aIm = work.Array(1);
        ForEachBinStretch(
            lay, n, [&](std::int32_t k0, std::int32_t k1, std::int32_t offK, std::int32_t offJ) {
                MergeSpectrum<W>(data, aRe + offK, aIm + offK, aRe + offJ, aIm + offJ, n, k0, k1,
                                 plan.m_SplitCos.data(), plan.m_SplitSin.data());
            });
        aRe[0] = data[0] + data[n];
        aIm[0] = data[0] - data[n];
        // The inverse transform is the forward one with real and imaginary
        // parts exchanged on the way in and out.
        const double *zi, *zr;
        Complex<W>(plan, aIm, aRe, work.Array(3), work.Array(2), &zi, &zr, 0);
        const double factor = scale / (2.0 * std::sqrt(static_cast<double>(plan.m_iSize)));
        if (lay.pad == 0) {
            Interleave(zr, zi, data, n, factor);
        } else {
            for (std::int32_t j = 0; j < 4; ++j) {
                Interleave(zr + j * lay.quarterStride, zi + j * lay.quarterStride,
                           data + 2 * j * lay.quarter, lay.quarter, factor);
            }
        }
    }

    static void ForwardBaseline(const RealFFT& plan, const double* in, double* data,
                                FFTWork& work) {
        Forward<2>(plan, in, data, work);
    }
    static void InverseBaseline(const RealFFT& plan, double* data, FFTWork& work, double scale) {
        Inverse<2>(plan, data, work, scale);
    }
#if defined(KELVANE_FFT_AVX2)
    [[gnu::target("avx2")]] static void ForwardAvx2(const RealFFT& plan, const double* in,
                                                    double* data, FFTWork& work) {
        Forward<4>(plan, in, data, work);
    }
    [[gnu::target("avx2")]] static void InverseAvx2(const RealFFT& plan, double* data,
                                                    FFTWork& work, double scale) {
        Inverse<4>(plan, data, work, scale);
    }
#endif

    static void Choose(RealFFT& plan, FFTPath path) {
        plan.m_pForward = &ForwardBaseline;
        plan.m_pInverse = &InverseBaseline;
#if defined(KELVANE_FFT_AVX2)
        __builtin_cpu_init();
        if (path == FFTPath::Fastest && __builtin_cpu_supports("avx2")) {
            plan.m_pForward = &ForwardAvx2;
            plan.m_pInverse = &InverseAvx2;
        }
#else
        (void)path;
#endif
    }
};

RealFFT::Layout RealFFT::Layout::For(std::int32_t n) {
    Layout lay;
    if (n >= kPaddedFrom) {
        lay.quarter = n / 4;
        lay.pad = kPad;
    } else {
        lay.quarter = n;
        lay.pad = 0;
    }
    while ((1 << lay.quarterShift) < lay.quarter) {
        ++lay.quarterShift;
    }
    lay.quarterStride = n / 4 + lay.pad;
    lay.length = n + 3 * lay.pad;
    return lay;
}

FFTWork::FFTWork(std::int32_t maxSize) : m_iMaxSize(maxSize) {
    const RealFFT::Layout lay = RealFFT::Layout::For(maxSize / 2 > 0 ? maxSize / 2 : 1);
    m_iPitch = lay.length + kArrayGap;
    m_Buffer.reset(new double[4 * static_cast<std::size_t>(m_iPitch) + kAlign]);
}

double* FFTWork::Array(int i) {
    // The arrays start on a cache line, each a few lines further into the
    // 4 KiB pattern than the one before.
    auto base = reinterpret_cast<std::uintptr_t>(m_Buffer.get());
    const std::uintptr_t aligned = (base + kAlign * sizeof(double) - 1) &
                                   ~static_cast<std::uintptr_t>(kAlign * sizeof(double) - 1);
    return reinterpret_cast<double*>(aligned) + static_cast<std::size_t>(i) * m_iPitch;
}

RealFFT::RealFFT(std::int32_t n, FFTPath path)
    : m_iSize(n), m_iHalf(n / 2), m_Layout(Layout::For(n / 2)) {
    BLOCK_ASSERT(n >= 2 && (n & (n - 1)) == 0);
    RealFFTKernels::Choose(*this, path);
    // Every twiddle is an N-th root of unity.
    const RootTable roots(n);
    // Radix-4 stages with twiddles down to a last stage of 4 or 8 points
    // (2 when n itself is 2), which needs none.
    std::int32_t s = 1, m = m_iHalf;
    while (m > 8) {
        const std::int32_t m4 = m / 4;
        m_Stages.push_back({4, s, m, m_Twiddles.size()});
        for (std::int32_t t = 1; t <= 3; ++t) {
            const std::size_t base = m_Twiddles.size();
            m_Twiddles.resize(base + 2 * static_cast<std::size_t>(m4));
            for (std::int32_t p = 0; p < m4; ++p) {
                double c, sn;
                roots.At(static_cast<std::int64_t>(p) * t * (n / m), c, sn);
                m_Twiddles[base + p] = c; // W_m^(pt) = cos - i sin
                m_Twiddles[base + m4 + p] = -sn;
            }
        }
        s *= 4;
        m /= 4;
    }
    if (m > 1) {
        m_Stages.push_back({m, s, m, 0});
        for (std::int32_t j = 0; j < m; ++j) {
            m_LastOffsets[static_cast<std::size_t>(j)] = m_Layout.At(s * j);
        }
    }
    m_SplitCos.resize(static_cast<std::size_t>(m_iHalf / 2) + 1);
    m_SplitSin.resize(m_SplitCos.size());
    for (std::size_t k = 0; k < m_SplitCos.size(); ++k) {
        roots.At(static_cast<std::int64_t>(k), m_SplitCos[k], m_SplitSin[k]);
    }
}

void RealFFT::Forward(const double* in, double* data, FFTWork& work) const {
    BLOCK_ASSERT(work.MaxSize() >= m_iSize);
    m_pForward(*this, in, data, work);
}

void RealFFT::Inverse(double* data, FFTWork& work, double scale) const {
    BLOCK_ASSERT(work.MaxSize() >= m_iSize);
    m_pInverse(*this, data, work, scale);
}
