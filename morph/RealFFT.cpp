#include "morph/RealFFT.h"

#include "block/BlockAssert.h"
#include "morph/Clones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

// The complex transform is a radix-4 Stockham autosort FFT on split real and
// imaginary arrays, ending in a twiddle-free stage of radix 4, or 8 when
// log2 n is odd. Radix-4 stage (s, m)
// reads s interleaved sub-transforms of length m from x and writes s * 4 of
// length m / 4 to y:
//     a_j = x[q + s (p + j m/4)],  y[q + s (4p + t)] = W_m^(pt) sum_j a_j (-i)^(jt)
// for p < m/4 and q < s. The stages ping-pong between two buffers, and the
// output comes out in natural order without a bit-reversal pass.
//
// The kernels are compiled twice (AVX2 and baseline, see Clones.h).

// Butterflies read the four quarters of their input at once, which lie a
// power of two apart; without padding they fall into one cache set and
// thrash. Arrays of kPaddedFrom or more points therefore carry kPad unused
// doubles after each quarter. Layout::At maps a logical index to its place.

namespace {

constexpr std::int32_t kPaddedFrom = 64; // complex points
constexpr std::int32_t kPad = 8;         // one cache line
constexpr std::int32_t kArrayGap = 16;   // doubles between work arrays
constexpr std::size_t kAlign = 8;        // doubles: arrays start on a cache line

#if !defined(__GNUC__) || defined(__clang__)
// Clang refuses 32-byte vectors in the signatures of functions built for the
// baseline processor, so its builds (the fuzzing and coverage ones) use a
// plain array with the same lane-wise arithmetic.
struct V4 {
    double v[4];
    friend V4 operator+(V4 a, V4 b) {
        return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
    }
    friend V4 operator-(V4 a, V4 b) {
        return {{a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2], a.v[3] - b.v[3]}};
    }
    friend V4 operator*(V4 a, V4 b) {
        return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
    }
    friend V4 operator-(V4 a) { return {{-a.v[0], -a.v[1], -a.v[2], -a.v[3]}}; }
};

inline V4 Shuffle(V4 a, V4 b, int i0, int i1, int i2, int i3) {
    const auto lane = [&](int i) { return i < 4 ? a.v[i] : b.v[i - 4]; };
    return {{lane(i0), lane(i1), lane(i2), lane(i3)}};
}
#define KELVANE_SHUFFLE(a, b, i0, i1, i2, i3) Shuffle(a, b, i0, i1, i2, i3)
#else
using V4 = double __attribute__((vector_size(32)));
#define KELVANE_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#endif

[[gnu::always_inline]] inline V4 Load(const double* p) {
    V4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void Store(double* p, V4 v) {
    __builtin_memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline V4 Broadcast(double d) {
    return V4{d, d, d, d};
}

// Rows (a, b, c, d) of a 4 x 4 matrix become its columns.
[[gnu::always_inline]] inline void Transpose(V4& a, V4& b, V4& c, V4& d) {
    const V4 t0 = KELVANE_SHUFFLE(a, b, 0, 4, 2, 6);
    const V4 t1 = KELVANE_SHUFFLE(a, b, 1, 5, 3, 7);
    const V4 t2 = KELVANE_SHUFFLE(c, d, 0, 4, 2, 6);
    const V4 t3 = KELVANE_SHUFFLE(c, d, 1, 5, 3, 7);
    a = KELVANE_SHUFFLE(t0, t2, 0, 1, 4, 5);
    b = KELVANE_SHUFFLE(t1, t3, 0, 1, 4, 5);
    c = KELVANE_SHUFFLE(t0, t2, 2, 3, 6, 7);
    d = KELVANE_SHUFFLE(t1, t3, 2, 3, 6, 7);
}

// One radix-4 butterfly on values of type T (double or V4): the 4-point DFT
// of a0..a3, outputs 1..3 multiplied by the twiddles w1..w3.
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

// The first stage (s = 1, m / 4 a multiple of 4): four butterflies side by
// side along p, their outputs transposed into place.
KELVANE_CLONES void Radix4First(const double* xr, const double* xi, double* yr, double* yi,
                                Layout lay, std::int32_t m, const double* tw) {
    const std::int32_t m4 = m / 4;
    const std::int32_t d = lay.quarterStride;
    for (std::int32_t p = 0; p < m4; p += 4) {
        V4 outR[4], outI[4];
        Butterfly4(Load(xr + p), Load(xi + p), Load(xr + p + d), Load(xi + p + d),
                   Load(xr + p + 2 * d), Load(xi + p + 2 * d), Load(xr + p + 3 * d),
                   Load(xi + p + 3 * d), Load(tw + p), Load(tw + m4 + p), Load(tw + 2 * m4 + p),
                   Load(tw + 3 * m4 + p), Load(tw + 4 * m4 + p), Load(tw + 5 * m4 + p), outR, outI);
        Transpose(outR[0], outR[1], outR[2], outR[3]);
        Transpose(outI[0], outI[1], outI[2], outI[3]);
        const std::int32_t o = lay.At(4 * p);
        for (std::int32_t t = 0; t < 4; ++t) {
            Store(yr + o + 4 * t, outR[t]);
            Store(yi + o + 4 * t, outI[t]);
        }
    }
}

// The same stage straight from the real samples x, read as the complex
// sequence z[j] = x[2j] + i x[2j + 1], which saves a pass.
KELVANE_CLONES void Radix4FirstReal(const double* x, double* yr, double* yi, Layout lay,
                                    std::int32_t m, const double* tw) {
    const std::int32_t m4 = m / 4;
    for (std::int32_t p = 0; p < m4; p += 4) {
        V4 ar[4], ai[4];
        for (std::int32_t j = 0; j < 4; ++j) {
            const V4 lo = Load(x + 2 * (p + j * m4));
            const V4 hi = Load(x + 2 * (p + j * m4) + 4);
            ar[j] = KELVANE_SHUFFLE(lo, hi, 0, 2, 4, 6);
            ai[j] = KELVANE_SHUFFLE(lo, hi, 1, 3, 5, 7);
        }
        V4 outR[4], outI[4];
        Butterfly4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], Load(tw + p),
                   Load(tw + m4 + p), Load(tw + 2 * m4 + p), Load(tw + 3 * m4 + p),
                   Load(tw + 4 * m4 + p), Load(tw + 5 * m4 + p), outR, outI);
        Transpose(outR[0], outR[1], outR[2], outR[3]);
        Transpose(outI[0], outI[1], outI[2], outI[3]);
        const std::int32_t o = lay.At(4 * p);
        for (std::int32_t t = 0; t < 4; ++t) {
            Store(yr + o + 4 * t, outR[t]);
            Store(yi + o + 4 * t, outI[t]);
        }
    }
}

// Later stages (s a multiple of 4): four butterflies side by side along q,
// which is contiguous in both x and y.
KELVANE_CLONES void Radix4Strided(const double* xr, const double* xi, double* yr, double* yi,
                                  Layout lay, std::int32_t s, std::int32_t m, const double* tw) {
    const std::int32_t m4 = m / 4;
    const std::int32_t d = lay.quarterStride;
    for (std::int32_t p = 0; p < m4; ++p) {
        const V4 w1r = Broadcast(tw[p]), w1i = Broadcast(tw[m4 + p]);
        const V4 w2r = Broadcast(tw[2 * m4 + p]), w2i = Broadcast(tw[3 * m4 + p]);
        const V4 w3r = Broadcast(tw[4 * m4 + p]), w3i = Broadcast(tw[5 * m4 + p]);
        const double* ar = xr + s * p;
        const double* ai = xi + s * p;
        std::int32_t o[4];
        for (std::int32_t t = 0; t < 4; ++t) {
            o[t] = lay.At(s * (4 * p + t));
        }
        for (std::int32_t q = 0; q < s; q += 4) {
            V4 outR[4], outI[4];
            Butterfly4(Load(ar + q), Load(ai + q), Load(ar + q + d), Load(ai + q + d),
                       Load(ar + q + 2 * d), Load(ai + q + 2 * d), Load(ar + q + 3 * d),
                       Load(ai + q + 3 * d), w1r, w1i, w2r, w2i, w3r, w3i, outR, outI);
            for (std::int32_t t = 0; t < 4; ++t) {
                Store(yr + o[t] + q, outR[t]);
                Store(yi + o[t] + q, outI[t]);
            }
        }
    }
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

// The last stage, m = radix and s = n / radix: input j and output t of
// sub-transform q lie at offset[j] + q. Four at a time when s allows.
template <int Radix>
[[gnu::always_inline]] inline void LastStage(const double* xr, const double* xi, double* yr,
                                             double* yi, const std::int32_t* offset,
                                             std::int32_t s) {
    std::int32_t q = 0;
    for (; q + 4 <= s; q += 4) {
        V4 ar[Radix], ai[Radix], outR[Radix], outI[Radix];
        for (int j = 0; j < Radix; ++j) {
            ar[j] = Load(xr + offset[j] + q);
            ai[j] = Load(xi + offset[j] + q);
        }
        if constexpr (Radix == 4) {
            Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], outR, outI);
        } else {
            Dft8(ar, ai, outR, outI, Broadcast(kHalfSqrt2));
        }
        for (int t = 0; t < Radix; ++t) {
            Store(yr + offset[t] + q, outR[t]);
            Store(yi + offset[t] + q, outI[t]);
        }
    }
    for (; q < s; ++q) {
        double ar[Radix], ai[Radix], outR[Radix], outI[Radix];
        for (int j = 0; j < Radix; ++j) {
            ar[j] = xr[offset[j] + q];
            ai[j] = xi[offset[j] + q];
        }
        if constexpr (Radix == 4) {
            Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], outR, outI);
        } else {
            Dft8(ar, ai, outR, outI, kHalfSqrt2);
        }
        for (int t = 0; t < Radix; ++t) {
            yr[offset[t] + q] = outR[t];
            yi[offset[t] + q] = outI[t];
        }
    }
}

KELVANE_CLONES void Last4(const double* xr, const double* xi, double* yr, double* yi,
                          const std::int32_t* offset, std::int32_t s) {
    LastStage<4>(xr, xi, yr, yi, offset, s);
}

KELVANE_CLONES void Last8(const double* xr, const double* xi, double* yr, double* yi,
                          const std::int32_t* offset, std::int32_t s) {
    LastStage<8>(xr, xi, yr, yi, offset, s);
}

// Real samples into the complex sequence z[j] = x[2j] + i x[2j + 1].
KELVANE_CLONES void Deinterleave(const double* x, double* re, double* im, std::int32_t count) {
    for (std::int32_t j = 0; j < count; ++j) {
        re[j] = x[2 * j];
        im[j] = x[2 * j + 1];
    }
}

KELVANE_CLONES void Interleave(const double* re, const double* im, double* x, std::int32_t count,
                               double scale) {
    for (std::int32_t j = 0; j < count; ++j) {
        x[2 * j] = re[j] * scale;
        x[2 * j + 1] = im[j] * scale;
    }
}

[[gnu::always_inline]] inline V4 Reverse(V4 v) {
    return KELVANE_SHUFFLE(v, v, 3, 2, 1, 0);
}

// The spectrum of the real sequence from the transform Z of its even and odd
// samples, for the pairs of bins k and j = n - k, k0 <= k < k1. zrK[k] is
// Z[k] and zrJ[j] is Z[j] in the padded layout. T is double or V4; for V4
// the j side runs backwards, so its vectors are reversed.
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

KELVANE_CLONES void SplitSpectrum(const double* zrK, const double* ziK, const double* zrJ,
                                  const double* ziJ, double* data, std::int32_t n, std::int32_t k0,
                                  std::int32_t k1, const double* cosTable, const double* sinTable,
                                  double scale) {
    std::int32_t k = k0;
    for (; k + 4 <= k1; k += 4) {
        const std::int32_t j = n - k - 3;
        V4 kr, ki, jr, ji;
        SplitPair(Load(zrK + k), Load(ziK + k), Reverse(Load(zrJ + j)), Reverse(Load(ziJ + j)),
                  Load(cosTable + k), Load(sinTable + k), Broadcast(scale), kr, ki, jr, ji);
        Store(data + k, kr);
        Store(data + n + k, ki);
        Store(data + j, Reverse(jr));
        Store(data + n + j, Reverse(ji));
    }
    for (; k < k1; ++k) {
        const std::int32_t j = n - k;
        double kr, ki, jr, ji;
        SplitPair(zrK[k], ziK[k], zrJ[j], ziJ[j], cosTable[k], sinTable[k], scale, kr, ki, jr, ji);
        data[k] = kr;
        data[n + k] = ki;
        data[j] = jr;
        data[n + j] = ji;
    }
}

// The inverse of SplitSpectrum, up to the factor 1 / (2 sqrt N) that the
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

KELVANE_CLONES void MergeSpectrum(const double* data, double* zrK, double* ziK, double* zrJ,
                                  double* ziJ, std::int32_t n, std::int32_t k0, std::int32_t k1,
                                  const double* cosTable, const double* sinTable) {
    std::int32_t k = k0;
    for (; k + 4 <= k1; k += 4) {
        const std::int32_t j = n - k - 3;
        V4 kr, ki, jr, ji;
        MergePair(Load(data + k), Load(data + n + k), Reverse(Load(data + j)),
                  Reverse(Load(data + n + j)), Load(cosTable + k), Load(sinTable + k), kr, ki, jr,
                  ji);
        Store(zrK + k, kr);
        Store(ziK + k, ki);
        Store(zrJ + j, Reverse(jr));
        Store(ziJ + j, Reverse(ji));
    }
    for (; k < k1; ++k) {
        const std::int32_t j = n - k;
        double kr, ki, jr, ji;
        MergePair(data[k], data[n + k], data[j], data[n + j], cosTable[k], sinTable[k], kr, ki, jr,
                  ji);
        zrK[k] = kr;
        ziK[k] = ki;
        zrJ[j] = jr;
        ziJ[j] = ji;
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

Layout Layout::For(std::int32_t n) {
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
    const Layout lay = Layout::For(maxSize / 2 > 0 ? maxSize / 2 : 1);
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

RealFFT::RealFFT(std::int32_t n) : m_iSize(n), m_iHalf(n / 2), m_Layout(Layout::For(n / 2)) {
    BLOCK_ASSERT(n >= 2 && (n & (n - 1)) == 0);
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

void RealFFT::Complex(double* aRe, double* aIm, double* bRe, double* bIm, const double** outRe,
                      const double** outIm, std::size_t first) const {
    const Layout& lay = m_Layout;
    double* xr = aRe;
    double* xi = aIm;
    double* yr = bRe;
    double* yi = bIm;
    for (std::size_t i = first; i < m_Stages.size(); ++i) {
        const Stage& st = m_Stages[i];
        const double* tw = m_Twiddles.data() + st.twiddles;
        // Stages with twiddles have m > 8, so the first has m / 4 >= 4 and
        // the later ones s >= 4: each fills whole vectors.
        if (st.radix == 8) {
            Last8(xr, xi, yr, yi, m_LastOffsets.data(), st.stride);
        } else if (st.radix == 2) {
            // n = 2: one butterfly.
            const double ar = xr[0], ai = xi[0], br = xr[1], bi = xi[1];
            yr[0] = ar + br;
            yi[0] = ai + bi;
            yr[1] = ar - br;
            yi[1] = ai - bi;
        } else if (st.length == 4) {
            Last4(xr, xi, yr, yi, m_LastOffsets.data(), st.stride);
        } else if (st.stride == 1) {
            Radix4First(xr, xi, yr, yi, lay, st.length, tw);
        } else {
            Radix4Strided(xr, xi, yr, yi, lay, st.stride, st.length, tw);
        }
        std::swap(xr, yr);
        std::swap(xi, yi);
    }
    *outRe = xr;
    *outIm = xi;
}

// Runs f(k0, k1, offK, offJ) over the bins k = 1 .. n/2 in stretches where
// both k and n - k stay in one quarter of the padded layout.
template <typename F>
void ForEachBinStretch(const Layout& lay, std::int32_t n, F f) {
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

void RealFFT::Forward(double* data, FFTWork& work) const {
    Forward(data, data, work);
}

void RealFFT::Forward(const double* in, double* data, FFTWork& work) const {
    BLOCK_ASSERT(work.MaxSize() >= m_iSize);
    const std::int32_t n = m_iHalf;
    const Layout& lay = m_Layout;
    double* aRe = work.Array(0);
    double* aIm = work.Array(1);
    const double *zr, *zi;
    if (!m_Stages.empty() && m_Stages[0].radix == 4 && m_Stages[0].length > 4) {
        // The first stage reads the samples themselves.
        Radix4FirstReal(in, aRe, aIm, lay, m_Stages[0].length,
                        m_Twiddles.data() + m_Stages[0].twiddles);
        Complex(aRe, aIm, work.Array(2), work.Array(3), &zr, &zi, 1);
    } else {
        if (lay.pad == 0) {
            Deinterleave(in, aRe, aIm, n);
        } else {
            for (std::int32_t j = 0; j < 4; ++j) {
                Deinterleave(in + 2 * j * lay.quarter, aRe + j * lay.quarterStride,
                             aIm + j * lay.quarterStride, lay.quarter);
            }
        }
        Complex(aRe, aIm, work.Array(2), work.Array(3), &zr, &zi);
    }
    const double root = std::sqrt(static_cast<double>(m_iSize));
    const double dc = zr[0], nyquist = zi[0];
    ForEachBinStretch(lay, n,
                      [&](std::int32_t k0, std::int32_t k1, std::int32_t offK, std::int32_t offJ) {
                          SplitSpectrum(zr + offK, zi + offK, zr + offJ, zi + offJ, data, n, k0, k1,
                                        m_SplitCos.data(), m_SplitSin.data(), 1.0 / root);
                      });
    data[0] = (dc + nyquist) * (2.0 / root);
    data[n] = (dc - nyquist) * (2.0 / root);
}

void RealFFT::Inverse(double* data, FFTWork& work, double scale) const {
    BLOCK_ASSERT(work.MaxSize() >= m_iSize);
    const std::int32_t n = m_iHalf;
    const Layout& lay = m_Layout;
    double* aRe = work.Array(0);
    double* aIm = work.Array(1);
    ForEachBinStretch(lay, n,
                      [&](std::int32_t k0, std::int32_t k1, std::int32_t offK, std::int32_t offJ) {
                          MergeSpectrum(data, aRe + offK, aIm + offK, aRe + offJ, aIm + offJ, n, k0,
                                        k1, m_SplitCos.data(), m_SplitSin.data());
                      });
    aRe[0] = data[0] + data[n];
    aIm[0] = data[0] - data[n];
    // The inverse transform is the forward one with real and imaginary parts
    // exchanged on the way in and out.
    const double *zi, *zr;
    Complex(aIm, aRe, work.Array(3), work.Array(2), &zi, &zr);
    const double factor = scale / (2.0 * std::sqrt(static_cast<double>(m_iSize)));
    if (lay.pad == 0) {
        Interleave(zr, zi, data, n, factor);
    } else {
        for (std::int32_t j = 0; j < 4; ++j) {
            Interleave(zr + j * lay.quarterStride, zi + j * lay.quarterStride,
                       data + 2 * j * lay.quarter, lay.quarter, factor);
        }
    }
}
