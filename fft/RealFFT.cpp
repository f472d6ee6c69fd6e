#include "fft/RealFFT.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <immintrin.h>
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
// for p < m/4 and q < s. The output comes out in natural order without a
// bit-reversal pass.
//
// Passes: one radix-4 stage per pass, but for the last twiddled stage,
// which shares its pass with the last stage (Tail16, Tail32). Two stages in
// one pass throughout (16 inputs per butterfly group) measured slower at
// every size: each pass would stream through 64 places at a time and spill
// the registers, where one stage streams through 16. The first pass reads
// the samples themselves; the inverse's last pass writes them, interleaved
// and scaled, up to kSamplesInTailUpTo points, where the arrays stay in the
// caches next to the core, and a pass of its own does beyond, which streams
// through fewer places at a time. Every size up to kFixedUpTo has entry
// points of its own, in which the passes and the bounds of every loop are
// constants; up to 32 points the transforms are unrolled whole.
//
// A fused pass does exactly the arithmetic of the stages it joins, in the
// same order, so every plan of a size gives the same bits whatever passes
// it runs.
//
// Butterflies read the four quarters of their input at once, which lie a
// power of two apart; without padding they fall into one cache set and
// thrash. Arrays of Layout::kPaddedFrom or more points therefore carry
// Layout::kPad unused doubles after each quarter. Layout::At maps a logical
// index to its place; the vectors and groups the passes move never straddle
// a quarter.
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

constexpr std::int32_t kFixedUpTo = 32768;        // complex points
constexpr std::int32_t kSamplesInTailUpTo = 2048; // complex points
constexpr std::int32_t kArrayGap = 16;            // doubles between work arrays
constexpr std::size_t kAlign = 8;                 // doubles: arrays start on a cache line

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
// l); y[stride l + t] receives it.
template <int W>
[[gnu::always_inline]] inline void StoreTransposed(double* y, const Vec<W>* out,
                                                   std::int32_t stride) {
    if constexpr (W == 2) {
        Store(y, __builtin_shufflevector(out[0], out[1], 0, 2));
        Store(y + 2, __builtin_shufflevector(out[2], out[3], 0, 2));
        Store(y + stride, __builtin_shufflevector(out[0], out[1], 1, 3));
        Store(y + stride + 2, __builtin_shufflevector(out[2], out[3], 1, 3));
    } else {
        const V4 t0 = __builtin_shufflevector(out[0], out[1], 0, 4, 2, 6);
        const V4 t1 = __builtin_shufflevector(out[0], out[1], 1, 5, 3, 7);
        const V4 t2 = __builtin_shufflevector(out[2], out[3], 0, 4, 2, 6);
        const V4 t3 = __builtin_shufflevector(out[2], out[3], 1, 5, 3, 7);
        Store(y, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
        Store(y + stride, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
        Store(y + 2 * stride, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
        Store(y + 3 * stride, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
    }
}

// W complex values from a vector of real parts and one of imaginary parts
// into x[0 .. 2W), interleaved: the inverse of LoadInterleaved.
template <int W>
[[gnu::always_inline]] inline void StoreInterleaved(double* x, Vec<W> re, Vec<W> im) {
    if constexpr (W == 2) {
        Store(x, __builtin_shufflevector(re, im, 0, 2));
        Store(x + 2, __builtin_shufflevector(re, im, 1, 3));
    } else {
        Store(x, __builtin_shufflevector(re, im, 0, 4, 1, 5));
        Store(x + 4, __builtin_shufflevector(re, im, 2, 6, 3, 7));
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

#if defined(KELVANE_FFT_AVX2)
// The 16-sample transforms on AVX2, with their eight complex points kept
// interleaved (re, im) two to a vector, as the samples come: Z's 8-point
// DFT runs its two 4-point halves side by side, the even points in the low
// half of each vector and the odd ones in the high half, so that no point
// is taken apart before the split step. Every value is the same sum or
// product as in Dft8, SplitPair and MergePair: a difference becomes the
// sum with a negated operand, which IEEE arithmetic defines as the same
// operation, and lanes only move between operations.
typedef std::int64_t I4 __attribute__((vector_size(32)));

// v with the signs of the lanes set in mask flipped.
template <bool L0, bool L1, bool L2, bool L3>
[[gnu::always_inline]] inline V4 FlipSigns(V4 v) {
    constexpr std::int64_t kSign = INT64_MIN;
    const I4 mask = {L0 ? kSign : 0, L1 ? kSign : 0, L2 ? kSign : 0, L3 ? kSign : 0};
    return reinterpret_cast<V4>(reinterpret_cast<I4>(v) ^ mask);
}

// (re, im) to (im, re) in each complex value.
[[gnu::always_inline]] inline V4 SwapPairs(V4 v) {
    return __builtin_shufflevector(v, v, 1, 0, 3, 2);
}

// The 8-point DFT of Dft8 on x0..x3 = [a0 a1], [a2 a3], [a4 a5], [a6 a7]:
// y01 = [y0 y1], y23, y45, y67, or with kExchanged each output's real and
// imaginary parts exchanged, as the inverse stores them. The transform is
// latency-bound, so values are computed twice where that keeps a lane
// shuffle out of the chain.
template <bool kExchanged>
[[gnu::always_inline, gnu::target("avx2")]] inline void
Dft8Interleaved(V4 x0, V4 x1, V4 x2, V4 x3, V4& y01, V4& y23, V4& y45, V4& y67) {
    // Dft4 of a0, a2, a4, a6 in the low halves and of a1, a3, a5, a7 in
    // the high ones: f_k = [e_k | o_k], with f1 = t1 + (t3i, -t3r) and
    // f3 = t1 - (t3i, -t3r). Beside them f1 and f3 with re and im
    // exchanged, from the inputs exchanged.
    const V4 t0 = x0 + x2, t1 = x0 - x2, t2 = x1 + x3, t3 = x1 - x3;
    const V4 t1x = SwapPairs(x0) - SwapPairs(x2), t3x = SwapPairs(x1) - SwapPairs(x3);
    const V4 s3 = FlipSigns<false, true, false, true>(t3x);
    const V4 s3x = FlipSigns<true, false, true, false>(t3);
    const V4 f0 = t0 + t2, f1 = t1 + s3, f2 = t0 - t2, f3 = t1 - s3;
    const V4 f1x = t1x + s3x, f3x = t1x - s3x;
    // The odd outputs times the eighth roots, in the high halves:
    // w1 = ((o1r + o1i) h, (o1i - o1r) h), w3 = ((o3i - o3r) h,
    // -(o3r + o3i) h), w2 = (o2i, -o2r).
    // f1x and f3x are f1 and f3 with each pair exchanged, so the exchanged
    // outputs come from the same sums with the roles of f and fx swapped.
    const V4 half = Broadcast<4>(kHalfSqrt2);
    V4 w1, w3, e01, e23, o0, w2l;
    if constexpr (kExchanged) {
        w1 = (f1x + FlipSigns<false, false, true, false>(f1)) * half;
        w3 = (FlipSigns<false, false, false, true>(f3x) + f3) *
             V4{0.0, 0.0, -kHalfSqrt2, kHalfSqrt2};
        w2l = FlipSigns<true, false, true, false>(__builtin_shufflevector(f2, f2, 2, 3, 2, 3));
        e01 = __builtin_shufflevector(f0, f1, 1, 0, 5, 4);
        e23 = __builtin_shufflevector(f2, f3, 1, 0, 5, 4);
        o0 = __builtin_shufflevector(f0, f0, 3, 2, 3, 2);
    } else {
        w1 = (f1 + FlipSigns<false, false, false, true>(f1x)) * half;
        w3 = (FlipSigns<false, false, true, false>(f3) + f3x) *
             V4{0.0, 0.0, kHalfSqrt2, -kHalfSqrt2};
        const V4 w2 = FlipSigns<false, false, false, true>(SwapPairs(f2));
        w2l = __builtin_shufflevector(w2, w2, 2, 3, 2, 3);
        e01 = __builtin_shufflevector(f0, f1, 0, 1, 4, 5);
        e23 = __builtin_shufflevector(f2, f3, 0, 1, 4, 5);
        o0 = __builtin_shufflevector(f0, f0, 2, 3, 2, 3);
    }
    // y_k = e_k + w_k and y_(k+4) = e_k - w_k, the halves computed apart and
    // then put together.
    y01 = _mm256_blend_pd(e01 + o0, e01 + w1, 12);
    y45 = _mm256_blend_pd(e01 - o0, e01 - w1, 12);
    y23 = _mm256_blend_pd(e23 + w2l, e23 + w3, 12);
    y67 = _mm256_blend_pd(e23 - w2l, e23 - w3, 12);
}

// The forward transform of 16 samples: SmallForward's arithmetic. The split
// step takes the bins k = 4, 2, 1, 3 side by side (j = 8 - k = 4, 6, 7, 5),
// the order in which they leave the DFT's vectors.
[[gnu::always_inline, gnu::target("avx2")]] inline void
Forward16(const double* in, double* data, const double* cosTable, const double* sinTable,
          double scale, double edgeScale, double add) {
    V4 z01, z23, z45, z67;
    Dft8Interleaved<false>(Load<4>(in) + add, Load<4>(in + 4) + add, Load<4>(in + 8) + add,
                           Load<4>(in + 12) + add, z01, z23, z45, z67);
    const V4 lowR = __builtin_shufflevector(z01, z23, 0, 4, 2, 6); // z0 z2 z1 z3
    const V4 lowI = __builtin_shufflevector(z01, z23, 1, 5, 3, 7);
    const V4 highR = __builtin_shufflevector(z45, z67, 0, 4, 2, 6); // z4 z6 z5 z7
    const V4 highI = __builtin_shufflevector(z45, z67, 1, 5, 3, 7);
    const V4 a = __builtin_shufflevector(lowR, highR, 4, 1, 2, 3); // k = 4 2 1 3
    const V4 b = __builtin_shufflevector(lowI, highI, 4, 1, 2, 3);
    const V4 c = __builtin_shufflevector(highR, highR, 0, 1, 3, 2); // j = 4 6 7 5
    const V4 d = __builtin_shufflevector(highI, highI, 0, 1, 3, 2);
    // The tables hold bins 4, 1, 2, 3 (SplitAt).
    const V4 cs = Load<4>(cosTable), sn = Load<4>(sinTable);
    V4 kr, ki, jr, ji;
    SplitPair(a, b, c, d, __builtin_shufflevector(cs, cs, 0, 2, 1, 3),
              __builtin_shufflevector(sn, sn, 0, 2, 1, 3), Broadcast<4>(scale), kr, ki, jr, ji);
    // Bin 4 is its own partner: its jr and ji are the ones stored last.
    const double dc = z01[0], nyquist = z01[1];
    const V4 edges = {(dc + nyquist) * edgeScale, (dc - nyquist) * edgeScale, 0.0, 0.0};
    Store(data, __builtin_shufflevector(kr, edges, 4, 2, 1, 3));
    Store(data + 4, __builtin_shufflevector(jr, jr, 0, 3, 1, 2));
    Store(data + 8, __builtin_shufflevector(ki, edges, 5, 2, 1, 3));
    Store(data + 12, __builtin_shufflevector(ji, ji, 0, 3, 1, 2));
}

// The inverse of 16 samples: SmallInverse's arithmetic. The merge step
// takes the bins k = 4, 1, 2, 3 side by side (j = 8 - k = 4, 7, 6, 5), which
// lie in the spectrum's vectors as a forward transform has just stored them:
// a load across two of its stores would wait for both to reach the cache.
// The DFT runs on u = (zi, zr), and its outputs, imaginary part first
// (Dft8Interleaved<true>), are the samples.
[[gnu::always_inline, gnu::target("avx2")]] inline void
Inverse16(double* data, const double* cosTable, const double* sinTable, double factor) {
    const V4 v0 = Load<4>(data), v1 = Load<4>(data + 4);
    const V4 v2 = Load<4>(data + 8), v3 = Load<4>(data + 12);
    V4 kr, ki, jr, ji;
    MergePair(
        __builtin_shufflevector(v0, v1, 4, 1, 2, 3), __builtin_shufflevector(v2, v3, 4, 1, 2, 3),
        __builtin_shufflevector(v1, v1, 0, 3, 2, 1), __builtin_shufflevector(v3, v3, 0, 3, 2, 1),
        Load<4>(cosTable), Load<4>(sinTable), kr, ki, jr, ji);
    // u0 = (data[0] - data[8], data[0] + data[8]).
    const V4 u0 = __builtin_shufflevector(v0 - v2, v0 + v2, 0, 4, 2, 6);
    const V4 u42 = __builtin_shufflevector(ki, kr, 0, 4, 2, 6); // bin 4 from kr, u2
    const V4 u13 = __builtin_shufflevector(ki, kr, 1, 5, 3, 7);
    const V4 u46 = __builtin_shufflevector(ji, jr, 0, 4, 2, 6);
    const V4 u75 = __builtin_shufflevector(ji, jr, 1, 5, 3, 7);
    V4 z01, z23, z45, z67;
    Dft8Interleaved<true>(__builtin_shufflevector(u0, u13, 0, 1, 4, 5),
                          __builtin_shufflevector(u42, u13, 2, 3, 6, 7),
                          __builtin_shufflevector(u46, u75, 0, 1, 6, 7),
                          __builtin_shufflevector(u46, u75, 2, 3, 4, 5), z01, z23, z45, z67);
    const V4 f = Broadcast<4>(factor);
    Store(data, z01 * f);
    Store(data + 4, z23 * f);
    Store(data + 8, z45 * f);
    Store(data + 12, z67 * f);
}
#endif

// Where the split step's tables keep bin k (1 .. n/2) for kernels on
// vectors of w doubles: in the order of the split and merge steps' groups
// (RealFFTKernels::Split) where n / 2 holds whole groups, so that a group's
// entries are one vector; in bin order otherwise.
constexpr std::size_t SplitAt(std::int32_t k, std::int32_t n, std::int32_t w) {
    if (n / 2 < w) {
        return static_cast<std::size_t>(k);
    }
    return static_cast<std::size_t>(k % w == 0 ? k - w : k);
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

constexpr RealFFT::PassPlan RealFFT::PlanPasses(std::int32_t n) {
    // Radix-4 stages with twiddles down to a last stage of 4 or 8 points
    // (2 when n itself is 2), which needs none; their tables follow each
    // other in m_Twiddles, 6 m / 4 doubles each.
    struct Stage {
        std::int32_t stride = 0, length = 0;
        std::size_t twiddles = 0;
    };
    std::array<Stage, 16> stages{};
    std::size_t count = 0, offset = 0;
    std::int32_t s = 1, m = n;
    while (m > 8) {
        stages[count++] = {s, m, offset};
        offset += 6 * static_cast<std::size_t>(m / 4);
        s *= 4;
        m /= 4;
    }
    PassPlan plan;
    if (n <= 32) {
        return plan;
    }
    const auto add = [&plan](Pass pass) {
        plan.passes[static_cast<std::size_t>(plan.count++)] = pass;
    };
    const std::size_t last = count - 1;
    // The last twiddled stage joins the last stage.
    for (std::size_t i = 0; i < last; ++i) {
        add({Pass::Radix4, stages[i].stride, stages[i].length, stages[i].twiddles});
    }
    add({m == 8 ? Pass::Tail32 : Pass::Tail16, stages[last].stride, stages[last].length,
         stages[last].twiddles});
    return plan;
}

// The transforms for vectors of W doubles. Everything is inlined into the
// entry points at the end, so that the AVX2 ones compile it all for AVX2.
struct RealFFTKernels {
    using Layout = RealFFT::Layout;
    using Pass = RealFFT::Pass;

    // Where a first pass reads: quarter j (logical indices j n/4 ..), W
    // values from offset o on. SplitSource reads the complex work arrays,
    // RealSource the real samples plus add as z[j] = x[2j] + i x[2j + 1],
    // which saves a pass.
    template <int W>
    struct SplitSource {
        const double* re;
        const double* im;
        Layout lay;
        std::int32_t quarter;
        [[gnu::always_inline]] void Load(std::int32_t j, std::int32_t o, Vec<W>& r,
                                         Vec<W>& i) const {
            const std::int32_t at = lay.At(j * quarter + o);
            r = ::Load<W>(re + at);
            i = ::Load<W>(im + at);
        }
    };
    template <int W>
    struct RealSource {
        const double* x;
        std::int32_t quarter;
        double add;
        [[gnu::always_inline]] void Load(std::int32_t j, std::int32_t o, Vec<W>& r,
                                         Vec<W>& i) const {
            LoadInterleaved<W>(x + 2 * (j * quarter + o), r, i);
            r += add;
            i += add;
        }
    };

    // Where a last pass writes W values from logical index i on: the work
    // arrays (SplitSink), or, for the inverse, the samples, scaled
    // (SampleSink; the inverse runs with real and imaginary parts exchanged,
    // so the imaginary output is the even sample).
    // Offset(i) is where the values from i on go, Store(o, q, ...) puts those
    // from i + q on, for an o that Offset gave (q never leaves a quarter).
    template <int W>
    struct SplitSink {
        double* re;
        double* im;
        Layout lay;
        [[gnu::always_inline]] std::int32_t Offset(std::int32_t i) const { return lay.At(i); }
        [[gnu::always_inline]] void Store(std::int32_t o, std::int32_t q, Vec<W> r,
                                          Vec<W> m) const {
            ::Store(re + o + q, r);
            ::Store(im + o + q, m);
        }
    };
    template <int W>
    struct SampleSink {
        double* x;
        Vec<W> factor;
        [[gnu::always_inline]] std::int32_t Offset(std::int32_t i) const { return 2 * i; }
        [[gnu::always_inline]] void Store(std::int32_t o, std::int32_t q, Vec<W> r,
                                          Vec<W> m) const {
            StoreInterleaved<W>(x + o + 2 * q, m * factor, r * factor);
        }
    };

    // The twiddles of butterfly p of a stage whose table is tw (m4 = m / 4
    // entries each), W butterflies from p on or one broadcast.
    template <int W>
    struct Twiddles {
        Vec<W> w1r, w1i, w2r, w2i, w3r, w3i;
        [[gnu::always_inline]] static Twiddles Run(const double* tw, std::int32_t m4,
                                                   std::int32_t p) {
            return {Load<W>(tw + p),          Load<W>(tw + m4 + p),     Load<W>(tw + 2 * m4 + p),
                    Load<W>(tw + 3 * m4 + p), Load<W>(tw + 4 * m4 + p), Load<W>(tw + 5 * m4 + p)};
        }
        [[gnu::always_inline]] static Twiddles One(const double* tw, std::int32_t m4,
                                                   std::int32_t p) {
            return {Broadcast<W>(tw[p]),          Broadcast<W>(tw[m4 + p]),
                    Broadcast<W>(tw[2 * m4 + p]), Broadcast<W>(tw[3 * m4 + p]),
                    Broadcast<W>(tw[4 * m4 + p]), Broadcast<W>(tw[5 * m4 + p])};
        }
    };

    template <int W>
    [[gnu::always_inline]] static void Butterfly(const Vec<W>* ar, const Vec<W>* ai,
                                                 const Twiddles<W>& w, Vec<W>* yr, Vec<W>* yi) {
        Butterfly4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], w.w1r, w.w1i, w.w2r,
                   w.w2i, w.w3r, w.w3i, yr, yi);
    }

    // The first stage (s = 1, m / 4 a multiple of W): W butterflies side by
    // side along p, their outputs transposed into place.
    template <int W, typename Source>
    [[gnu::always_inline]] static void Radix4First(const Source& src, double* yr, double* yi,
                                                   const Layout& lay, std::int32_t m,
                                                   const double* tw) {
        const std::int32_t m4 = m / 4;
        for (std::int32_t p = 0; p < m4; p += W) {
            Vec<W> ar[4], ai[4], outR[4], outI[4];
            for (std::int32_t j = 0; j < 4; ++j) {
                src.Load(j, p, ar[j], ai[j]);
            }
            Butterfly<W>(ar, ai, Twiddles<W>::Run(tw, m4, p), outR, outI);
            const std::int32_t o = lay.At(4 * p);
            StoreTransposed<W>(yr + o, outR, 4);
            StoreTransposed<W>(yi + o, outI, 4);
        }
    }

    // A later stage (s a multiple of W): W butterflies side by side along q,
    // which is contiguous in both x and y.
    template <int W>
    [[gnu::always_inline]] static void Radix4Strided(const double* xr, const double* xi, double* yr,
                                                     double* yi, const Layout& lay, std::int32_t s,
                                                     std::int32_t m, const double* tw) {
        const std::int32_t m4 = m / 4;
        const std::int32_t d = lay.At(s * m4); // where quarter 1 starts
        for (std::int32_t p = 0; p < m4; ++p) {
            const Twiddles<W> w = Twiddles<W>::One(tw, m4, p);
            // Input j of butterfly (p, q) lies in quarter j, at s p + q.
            const double* ar = xr + s * p;
            const double* ai = xi + s * p;
            std::int32_t o[4];
            for (std::int32_t t = 0; t < 4; ++t) {
                o[t] = lay.At(s * (4 * p + t));
            }
            for (std::int32_t q = 0; q < s; q += W) {
                Vec<W> inR[4], inI[4], outR[4], outI[4];
                for (std::int32_t j = 0; j < 4; ++j) {
                    inR[j] = Load<W>(ar + q + j * d);
                    inI[j] = Load<W>(ai + q + j * d);
                }
                Butterfly<W>(inR, inI, w, outR, outI);
                for (std::int32_t t = 0; t < 4; ++t) {
                    Store(yr + o[t] + q, outR[t]);
                    Store(yi + o[t] + q, outI[t]);
                }
            }
        }
    }

    // The last two stages at once: (s, Radix * 4) with its twiddles, then the
    // twiddle-free (4 s, Radix), s = n / (4 Radix) a multiple of W. Butterfly
    // p's output t is input p of the last stage's transform (t, q), whose
    // output t2 lands at q + s (t + 4 t2).
    template <int W, int Radix, typename Sink>
    [[gnu::always_inline]] static void Tail(const double* xr, const double* xi, const Sink& sink,
                                            const Layout& lay, std::int32_t s, const double* tw) {
        std::int32_t in[Radix][4], out[4][Radix];
        for (std::int32_t p = 0; p < Radix; ++p) {
            for (std::int32_t j = 0; j < 4; ++j) {
                in[p][j] = lay.At(s * (p + Radix * j));
                out[j][p] = sink.Offset(s * (j + 4 * p));
            }
        }
        for (std::int32_t q = 0; q < s; q += W) {
            Vec<W> br[Radix][4], bi[Radix][4];
            for (std::int32_t p = 0; p < Radix; ++p) {
                Vec<W> ar[4], ai[4];
                for (std::int32_t j = 0; j < 4; ++j) {
                    ar[j] = Load<W>(xr + in[p][j] + q);
                    ai[j] = Load<W>(xi + in[p][j] + q);
                }
                Butterfly<W>(ar, ai, Twiddles<W>::One(tw, Radix, p), br[p], bi[p]);
            }
            for (std::int32_t t = 0; t < 4; ++t) {
                Vec<W> ar[Radix], ai[Radix], outR[Radix], outI[Radix];
                for (std::int32_t p = 0; p < Radix; ++p) {
                    ar[p] = br[p][t];
                    ai[p] = bi[p][t];
                }
                LastDft<W, Radix>(ar, ai, outR, outI);
                for (std::int32_t t2 = 0; t2 < Radix; ++t2) {
                    sink.Store(out[t][t2], q, outR[t2], outI[t2]);
                }
            }
        }
    }

    template <int W, int Radix, typename T>
    [[gnu::always_inline]] static void LastDft(const T* ar, const T* ai, T* yr, T* yi) {
        if constexpr (Radix == 1) {
            yr[0] = ar[0];
            yi[0] = ai[0];
        } else if constexpr (Radix == 2) {
            yr[0] = ar[0] + ar[1];
            yi[0] = ai[0] + ai[1];
            yr[1] = ar[0] - ar[1];
            yi[1] = ai[0] - ai[1];
        } else if constexpr (Radix == 4) {
            Dft4(ar[0], ai[0], ar[1], ai[1], ar[2], ai[2], ar[3], ai[3], yr, yi);
        } else if constexpr (sizeof(T) == sizeof(double)) {
            Dft8(ar, ai, yr, yi, kHalfSqrt2);
        } else {
            Dft8(ar, ai, yr, yi, Broadcast<W>(kHalfSqrt2));
        }
    }

    // The complex FFT of n > kFixedUpTo points, sum a_j e^(-2 pi i jk / n),
    // unscaled, on the plan's passes (the smaller sizes run theirs in
    // FixedPasses): the first from src, the rest ping-ponging between (ar,
    // ai) and (br, bi), the last into sinkFor(re, im), given the pair it does
    // not read.
    template <int W, typename Source, typename SinkFor>
    [[gnu::always_inline]] static void Complex(const RealFFT& plan, const Source& src, double* ar,
                                               double* ai, double* br, double* bi,
                                               SinkFor sinkFor) {
        const Layout& lay = plan.m_Layout;
        const double* tw = plan.m_Twiddles.data();
        const Pass* pass = plan.m_Passes.passes.data();
        const Pass* last = pass + plan.m_Passes.count - 1;
        Radix4First<W>(src, ar, ai, lay, pass->length, tw + pass->twiddles);
        for (++pass; pass != last; ++pass) {
            Radix4Strided<W>(ar, ai, br, bi, lay, pass->stride, pass->length, tw + pass->twiddles);
            std::swap(ar, br);
            std::swap(ai, bi);
        }
        const auto sink = sinkFor(br, bi);
        if (last->kind == Pass::Tail32) {
            Tail<W, 8>(ar, ai, sink, lay, last->stride, tw + last->twiddles);
        } else {
            Tail<W, 4>(ar, ai, sink, lay, last->stride, tw + last->twiddles);
        }
    }

    // The complex FFT of n <= 32 points, unpadded, from src into (zr, zi):
    // n = 2, 4 and 8 in one twiddle-free transform, 16 and 32 a radix-4
    // stage and a last one of 4 or 8 points.
    template <int W, std::int32_t n, typename Source>
    [[gnu::always_inline]] static void SmallComplex(const RealFFT& plan, const Source& src,
                                                    double* zr, double* zi) {
        if constexpr (n <= 8) {
            double ar[n], ai[n];
            for (std::int32_t j = 0; j < n; ++j) {
                src.Scalar(j, ar[j], ai[j]);
            }
            LastDft<W, n>(ar, ai, zr, zi);
        } else {
            constexpr std::int32_t radix = n / 4, s = 4;
            alignas(32) double yr[n], yi[n];
            const Layout lay = Layout::For(n);
            Radix4First<W>(src, yr, yi, lay, n, plan.m_Twiddles.data());
            for (std::int32_t q = 0; q < s; q += W) {
                Vec<W> ar[radix], ai[radix], outR[radix], outI[radix];
                for (std::int32_t j = 0; j < radix; ++j) {
                    ar[j] = Load<W>(yr + s * j + q);
                    ai[j] = Load<W>(yi + s * j + q);
                }
                LastDft<W, radix>(ar, ai, outR, outI);
                for (std::int32_t t = 0; t < radix; ++t) {
                    Store(zr + s * t + q, outR[t]);
                    Store(zi + s * t + q, outI[t]);
                }
            }
        }
    }

    // The split and merge steps take the bins k = 1 .. n/2 in groups of W,
    // each rotated by one lane: k = k0 + W, k0 + 1, ..., k0 + W - 1. Every
    // vector they load or store is then a block of W values from a multiple
    // of W on: the group's own values are two blocks, blended; its partners
    // j = n - k one block, lane 0 first and the rest backwards (Mirror); the
    // values of bins k0 + 1 .. k0 + W - 1 share their block with bin k0's,
    // which the group before computed. A block read whole is also the block
    // a vector store wrote, so the loads of a spectrum just stored need not
    // wait for the stores to reach the cache.
    template <typename V>
    [[gnu::always_inline]] static V Rotate(V lo, V hi) {
        if constexpr (sizeof(V) == sizeof(V2)) {
            return __builtin_shufflevector(lo, hi, 2, 1);
        } else {
            return __builtin_shufflevector(lo, hi, 4, 1, 2, 3);
        }
    }
    template <typename V>
    [[gnu::always_inline]] static V Mirror(V v) {
        if constexpr (sizeof(V) == sizeof(V2)) {
            return v;
        } else {
            return __builtin_shufflevector(v, v, 0, 3, 2, 1);
        }
    }
    // The spectrum from Z, the transform of the even and odd samples; n / 2
    // a multiple of W.
    template <int W>
    [[gnu::always_inline]] static void Split(const RealFFT& plan, const Layout& lay, std::int32_t n,
                                             const double* zr, const double* zi, double* data) {
        const double* cs = plan.m_SplitCos.data();
        const double* sn = plan.m_SplitSin.data();
        const Vec<W> scale = Broadcast<W>(plan.m_dSplitScale);
        const double dc = zr[0], nyquist = zi[0];
        Vec<W> lowR = Broadcast<W>((dc + nyquist) * plan.m_dEdgeScale);
        Vec<W> lowI = Broadcast<W>((dc - nyquist) * plan.m_dEdgeScale);
        Vec<W> nextR = Load<W>(zr), nextI = Load<W>(zi);
        for (std::int32_t k0 = 0; k0 < n / 2; k0 += W) {
            const Vec<W> curR = nextR, curI = nextI;
            nextR = Load<W>(zr + lay.At(k0 + W));
            nextI = Load<W>(zi + lay.At(k0 + W));
            const std::int32_t j0 = n - k0 - W, at = lay.At(j0);
            Vec<W> kr, ki, jr, ji;
            SplitPair(Rotate(curR, nextR), Rotate(curI, nextI), Mirror(Load<W>(zr + at)),
                      Mirror(Load<W>(zi + at)), Load<W>(cs + k0), Load<W>(sn + k0), scale, kr, ki,
                      jr, ji);
            Store(data + k0, Rotate(kr, lowR));
            Store(data + n + k0, Rotate(ki, lowI));
            // Bin n/2 is its own partner: its block is the partners'.
            Store(data + j0, Mirror(jr));
            Store(data + n + j0, Mirror(ji));
            lowR = kr;
            lowI = ki;
        }
    }

    // Z from the spectrum, into (ar, ai); n / 2 a multiple of W.
    template <int W>
    [[gnu::always_inline]] static void Merge(const RealFFT& plan, const Layout& lay, std::int32_t n,
                                             const double* data, double* ar, double* ai) {
        const double* cs = plan.m_SplitCos.data();
        const double* sn = plan.m_SplitSin.data();
        Vec<W> lowR = Broadcast<W>(data[0] + data[n]);
        Vec<W> lowI = Broadcast<W>(data[0] - data[n]);
        Vec<W> nextR = Load<W>(data), nextI = Load<W>(data + n);
        for (std::int32_t k0 = 0; k0 < n / 2; k0 += W) {
            const Vec<W> curR = nextR, curI = nextI;
            nextR = Load<W>(data + k0 + W);
            nextI = Load<W>(data + n + k0 + W);
            const std::int32_t j0 = n - k0 - W;
            Vec<W> kr, ki, jr, ji;
            MergePair(Rotate(curR, nextR), Rotate(curI, nextI), Mirror(Load<W>(data + j0)),
                      Mirror(Load<W>(data + n + j0)), Load<W>(cs + k0), Load<W>(sn + k0), kr, ki,
                      jr, ji);
            const std::int32_t at = lay.At(k0), atJ = lay.At(j0);
            Store(ar + at, Rotate(kr, lowR));
            Store(ai + at, Rotate(ki, lowI));
            Store(ar + atJ, Mirror(jr));
            Store(ai + atJ, Mirror(ji));
            lowR = kr;
            lowI = ki;
        }
    }

    static double InverseFactor(const RealFFT& plan, double scale) {
        return scale == 1.0 ? plan.m_dInverseFactor : scale / plan.m_dInverseDivisor;
    }

    // The passes of a fixed size kN, from pass I on, each with its constants
    // in the code: the first from src into (ar, ai), the others from (ar,
    // ai) into (br, bi), the last into sinkFor(br, bi).
    template <int W, std::int32_t kN, std::int32_t I, typename Source, typename SinkFor>
    [[gnu::always_inline]] static void FixedPasses(const RealFFT& plan, const Source& src,
                                                   double* ar, double* ai, double* br, double* bi,
                                                   SinkFor& sinkFor) {
        static constexpr RealFFT::PassPlan kPlan = RealFFT::PlanPasses(kN);
        static constexpr Pass kPass = kPlan.passes[I];
        static constexpr Layout kLay = Layout::For(kN);
        const double* tw = plan.m_Twiddles.data();
        if constexpr (I == 0) {
            Radix4First<W>(src, ar, ai, kLay, kPass.length, tw + kPass.twiddles);
            FixedPasses<W, kN, 1>(plan, src, ar, ai, br, bi, sinkFor);
        } else if constexpr (I + 1 < kPlan.count) {
            Radix4Strided<W>(ar, ai, br, bi, kLay, kPass.stride, kPass.length, tw + kPass.twiddles);
            FixedPasses<W, kN, I + 1>(plan, src, br, bi, ar, ai, sinkFor);
        } else {
            static_assert(kPass.kind == Pass::Tail16 || kPass.kind == Pass::Tail32);
            const auto sink = sinkFor(br, bi);
            Tail<W, kPass.kind == Pass::Tail32 ? 8 : 4>(ar, ai, sink, kLay, kPass.stride,
                                                        tw + kPass.twiddles);
        }
    }

    // The complex transform from src into sinkFor's pair: for a size known
    // at compile time (kN) or the plan's (kN = 0).
    template <int W, std::int32_t kN, typename Source, typename SinkFor>
    [[gnu::always_inline]] static void Transform(const RealFFT& plan, const Source& src, double* ar,
                                                 double* ai, double* br, double* bi,
                                                 SinkFor sinkFor) {
        if constexpr (kN == 0) {
            Complex<W>(plan, src, ar, ai, br, bi, sinkFor);
        } else {
            FixedPasses<W, kN, 0>(plan, src, ar, ai, br, bi, sinkFor);
        }
    }

    template <int W, std::int32_t kN>
    [[gnu::always_inline]] static void Forward(const RealFFT& plan, const double* in, double* data,
                                               FFTWork& work, double add) {
        const Layout lay = kN == 0 ? plan.m_Layout : Layout::For(kN);
        const std::int32_t n = kN == 0 ? plan.m_iHalf : kN;
        const RealSource<W> src{in, n / 4, add};
        double *zr = nullptr, *zi = nullptr;
        Transform<W, kN>(plan, src, work.Array(0), work.Array(1), work.Array(2), work.Array(3),
                         [&](double* re, double* im) {
                             zr = re;
                             zi = im;
                             return SplitSink<W>{re, im, lay};
                         });
        Split<W>(plan, lay, n, zr, zi, data);
    }

    template <int W, std::int32_t kN>
    [[gnu::always_inline]] static void Inverse(const RealFFT& plan, double* data, FFTWork& work,
                                               double scale) {
        const Layout lay = kN == 0 ? plan.m_Layout : Layout::For(kN);
        const std::int32_t n = kN == 0 ? plan.m_iHalf : kN;
        double* ar = work.Array(0);
        double* ai = work.Array(1);
        Merge<W>(plan, lay, n, data, ar, ai);
        // The inverse transform is the forward one with real and imaginary
        // parts exchanged on the way in and out.
        const SplitSource<W> src{ai, ar, lay, n / 4};
        const double factor = InverseFactor(plan, scale);
        if constexpr (kN == 0 || kN > kSamplesInTailUpTo) {
            double *zr = nullptr, *zi = nullptr;
            Transform<W, kN>(plan, src, work.Array(3), work.Array(2), ar, ai,
                             [&](double* re, double* im) {
                                 zi = re;
                                 zr = im;
                                 return SplitSink<W>{re, im, lay};
                             });
            for (std::int32_t j = 0; j < 4; ++j) {
                const double* r = zr + lay.At(j * (n / 4));
                const double* m = zi + lay.At(j * (n / 4));
                double* x = data + j * (n / 2);
                for (std::int32_t k = 0; k < n / 4; ++k) {
                    x[2 * k] = r[k] * factor;
                    x[2 * k + 1] = m[k] * factor;
                }
            }
        } else {
            Transform<W, kN>(plan, src, work.Array(3), work.Array(2), ar, ai,
                             [&](double*, double*) {
                                 return SampleSink<W>{data, Broadcast<W>(factor)};
                             });
        }
    }

    // The small sizes read and write through a few scalars as well.
    template <int W>
    struct SmallRealSource : RealSource<W> {
        [[gnu::always_inline]] void Scalar(std::int32_t j, double& r, double& i) const {
            r = this->x[2 * j] + this->add;
            i = this->x[2 * j + 1] + this->add;
        }
    };
    template <int W>
    struct SmallSplitSource : SplitSource<W> {
        [[gnu::always_inline]] void Scalar(std::int32_t j, double& r, double& i) const {
            r = this->re[j];
            i = this->im[j];
        }
    };

    template <int W, std::int32_t n>
    [[gnu::always_inline]] static void SmallForward(const RealFFT& plan, const double* in,
                                                    double* data, double add) {
        alignas(32) double zr[n], zi[n];
        SmallComplex<W, n>(plan, SmallRealSource<W>{{in, n / 4, add}}, zr, zi);
        if constexpr (n <= 8) {
            const double dc = zr[0], nyquist = zi[0];
            // Z comes out of scalar code here: vector loads of it would wait
            // for the stores to retire.
            for (std::int32_t k = 1; k <= n / 2; ++k) {
                double kr, ki, jr, ji;
                const std::size_t at = SplitAt(k, n, W);
                SplitPair(zr[k], zi[k], zr[n - k], zi[n - k], plan.m_SplitCos[at],
                          plan.m_SplitSin[at], plan.m_dSplitScale, kr, ki, jr, ji);
                data[k] = kr;
                data[n + k] = ki;
                data[n - k] = jr;
                data[2 * n - k] = ji;
            }
            data[0] = (dc + nyquist) * plan.m_dEdgeScale;
            data[n] = (dc - nyquist) * plan.m_dEdgeScale;
        } else {
            Split<W>(plan, Layout::For(n), n, zr, zi, data);
        }
    }

    template <int W, std::int32_t n>
    [[gnu::always_inline]] static void SmallInverse(const RealFFT& plan, double* data,
                                                    double scale) {
        alignas(32) double ar[n], ai[n], zr[n], zi[n];
        if constexpr (n / 2 >= W) {
            Merge<W>(plan, Layout::For(n), n, data, ar, ai);
        } else {
            for (std::int32_t k = 1; k <= n / 2; ++k) {
                const std::size_t at = SplitAt(k, n, W);
                MergePair(data[k], data[n + k], data[n - k], data[2 * n - k], plan.m_SplitCos[at],
                          plan.m_SplitSin[at], ar[k], ai[k], ar[n - k], ai[n - k]);
            }
            ar[0] = data[0] + data[n];
            ai[0] = data[0] - data[n];
        }
        SmallComplex<W, n>(plan, SmallSplitSource<W>{{ai, ar, Layout::For(n), n / 4}}, zi, zr);
        const double factor = InverseFactor(plan, scale);
        for (std::int32_t j = 0; j < n; ++j) {
            data[2 * j] = zr[j] * factor;
            data[2 * j + 1] = zi[j] * factor;
        }
    }

    // The entry points: W and, for the small sizes, n fixed.
    template <int W, std::int32_t n>
    [[gnu::always_inline]] static void AnyForward(const RealFFT& plan, const double* in,
                                                  double* data, FFTWork& work, double add) {
        if constexpr (n == 0 || n > 32) {
            RealFFTKernels::Forward<W, n>(plan, in, data, work, add);
        } else {
            (void)work;
            SmallForward<W, n>(plan, in, data, add);
        }
    }
    template <int W, std::int32_t n>
    [[gnu::always_inline]] static void AnyInverse(const RealFFT& plan, double* data, FFTWork& work,
                                                  double scale) {
        if constexpr (n == 0 || n > 32) {
            RealFFTKernels::Inverse<W, n>(plan, data, work, scale);
        } else {
            (void)work;
            SmallInverse<W, n>(plan, data, scale);
        }
    }

    // The entry points: W and n fixed, or n = 0 for the plan's own size.
    template <int W, std::int32_t n>
    struct Entry {
        static void Forward(const RealFFT& plan, const double* in, double* data, FFTWork& work,
                            double add) {
            AnyForward<W, n>(plan, in, data, work, add);
        }
        static void Inverse(const RealFFT& plan, double* data, FFTWork& work, double scale) {
            AnyInverse<W, n>(plan, data, work, scale);
        }
    };
#if defined(KELVANE_FFT_AVX2)
    template <std::int32_t n>
    struct Avx2Entry {
        [[gnu::target("avx2")]] static void Forward(const RealFFT& plan, const double* in,
                                                    double* data, FFTWork& work, double add) {
            if constexpr (n == 8) {
                Forward16(in, data, plan.m_SplitCos.data(), plan.m_SplitSin.data(),
                          plan.m_dSplitScale, plan.m_dEdgeScale, add);
            } else {
                AnyForward<4, n>(plan, in, data, work, add);
            }
        }
        [[gnu::target("avx2")]] static void Inverse(const RealFFT& plan, double* data,
                                                    FFTWork& work, double scale) {
            if constexpr (n == 8) {
                Inverse16(data, plan.m_SplitCos.data(), plan.m_SplitSin.data(),
                          InverseFactor(plan, scale));
            } else {
                AnyInverse<4, n>(plan, data, work, scale);
            }
        }
    };
#endif

    // The entry points of E for the plan's size: those of their own for
    // the sizes kFixed lists, the plan's (E<0>) for any other.
    template <template <std::int32_t> class E, std::int32_t... kFixed>
    static void PickAmong(RealFFT& plan, std::integer_sequence<std::int32_t, kFixed...>) {
        plan.m_pForward = &E<0>::Forward;
        plan.m_pInverse = &E<0>::Inverse;
        (void)((plan.m_iHalf == kFixed && (plan.m_pForward = &E<kFixed>::Forward,
                                           plan.m_pInverse = &E<kFixed>::Inverse, true)) ||
               ...);
    }
    template <template <std::int32_t> class E>
    static void Pick(RealFFT& plan) {
        static_assert(kFixedUpTo == 32768);
        PickAmong<E>(plan, std::integer_sequence<std::int32_t, 1, 2, 4, 8, 16, 32, 64, 128, 256,
                                                 512, 1024, 2048, 4096, 8192, 16384, 32768>{});
    }

    template <std::int32_t n>
    using BaselineEntry = Entry<2, n>;

    static void Choose(RealFFT& plan, FFTPath path) {
        Pick<BaselineEntry>(plan);
        plan.m_iWidth = 2;
#if defined(KELVANE_FFT_AVX2)
        __builtin_cpu_init();
        if (path == FFTPath::Fastest && __builtin_cpu_supports("avx2")) {
            Pick<Avx2Entry>(plan);
            plan.m_iWidth = 4;
        }
#else
        (void)path;
#endif
    }
};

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
    : m_iSize(n), m_iHalf(n / 2), m_Layout(Layout::For(n / 2)), m_Passes(PlanPasses(n / 2)) {
    BLOCK_ASSERT(n >= 2 && (n & (n - 1)) == 0);
    RealFFTKernels::Choose(*this, path);
    // Every twiddle is an N-th root of unity. The tables in the order of
    // PlanPasses' stages.
    const RootTable roots(n);
    for (std::int32_t m = m_iHalf; m > 8; m /= 4) {
        const std::int32_t m4 = m / 4;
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
    }
    m_SplitCos.resize(static_cast<std::size_t>(m_iHalf / 2) + 1);
    m_SplitSin.resize(m_SplitCos.size());
    for (std::int32_t k = 1; k <= m_iHalf / 2; ++k) {
        const std::size_t at = SplitAt(k, m_iHalf, m_iWidth);
        roots.At(k, m_SplitCos[at], m_SplitSin[at]);
    }
    const double root = std::sqrt(static_cast<double>(n));
    m_dSplitScale = 1.0 / root;
    m_dEdgeScale = 2.0 / root;
    m_dInverseDivisor = 2.0 * root;
    m_dInverseFactor = 1.0 / m_dInverseDivisor;
}

void RealFFT::Forward(const double* in, double* data, FFTWork& work, double add) const {
    BLOCK_ASSERT(work.MaxSize() >= m_iSize);
    m_pForward(*this, in, data, work, add);
}

void RealFFT::Inverse(double* data, FFTWork& work, double scale) const {
    BLOCK_ASSERT(work.MaxSize() >= m_iSize);
    m_pInverse(*this, data, work, scale);
}
