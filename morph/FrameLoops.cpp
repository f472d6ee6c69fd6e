#include "morph/FrameLoops.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The kernels are written once for vectors of W doubles (GCC's vector
// extensions, lanes never mixed in the arithmetic) and compiled for W = 8
// inside AVX-512 entry points, W = 4 inside AVX2 ones and W = 2 on the
// baseline.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KELVANE_FRAME_AVX2 1
#endif

namespace {

constexpr int kLanes = LaneExtremes::kLanes;

template <int W>
struct Vec {
    typedef double D __attribute__((vector_size(8 * W)));
    typedef long long M __attribute__((vector_size(8 * W)));
};

template <int W>
[[gnu::always_inline]] inline typename Vec<W>::D Load(const double* p) {
    typename Vec<W>::D v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <int W>
[[gnu::always_inline]] inline void Store(double* p, typename Vec<W>::D v) {
    std::memcpy(p, &v, sizeof v);
}

template <int W>
[[gnu::always_inline]] inline typename Vec<W>::D Splat(double x) {
    typename Vec<W>::D v;
    for (int l = 0; l < W; ++l) {
        v[l] = x;
    }
    return v;
}

template <int W>
[[gnu::always_inline]] inline typename Vec<W>::D Sqrt(typename Vec<W>::D v) {
    for (int l = 0; l < W; ++l) {
        v[l] = __builtin_sqrt(v[l]);
    }
    return v;
}

template <int W>
[[gnu::always_inline]] inline bool AnyLane(typename Vec<W>::M m) {
    long long any = 0;
    for (int l = 0; l < W; ++l) {
        any |= m[l];
    }
    return any != 0;
}

// The 16 partial sums of Sum and Magnitudes added up, in their fixed order.
double AddLanes(const double* s) {
    double t[kLanes / 2];
    for (int l = 0; l < kLanes / 2; ++l) {
        t[l] = s[l] + s[l + kLanes / 2];
    }
    return ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
}

// Value i of a view: the sample plus the shift, except for doubles read as
// they are (kShift false), which SampleView::Direct hands out unchanged.
template <typename T, bool kShift>
[[gnu::always_inline]] inline double Value(const T* x, double shift) {
    if constexpr (kShift) {
        return static_cast<double>(*x) + shift;
    } else {
        return static_cast<double>(*x);
    }
}

// Values 0 .. n - 1 into out; a plain loop, which the compiler vectorises
// best.
template <typename T, bool kShift>
[[gnu::always_inline]] inline void Convert(const T* x, double shift, std::int32_t n, double* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = Value<T, kShift>(x + i, shift);
    }
}

// Whether any of x[0 .. n) differs from first (also when one is NaN).
template <int W>
[[gnu::always_inline]] inline bool Differs(const double* x, std::int32_t n, double first) {
    using D = typename Vec<W>::D;
    using M = typename Vec<W>::M;
    const D f = Splat<W>(first);
    M diff[4] = {};
    std::int32_t i = 0;
    for (; i + 4 * W <= n; i += 4 * W) {
        for (int a = 0; a < 4; ++a) {
            diff[a] |= Load<W>(x + i + a * W) != f;
        }
    }
    for (; i + W <= n; i += W) {
        diff[0] |= Load<W>(x + i) != f;
    }
    bool differs = AnyLane<W>(diff[0] | diff[1] | diff[2] | diff[3]);
    for (; i < n; ++i) {
        differs = differs || !(x[i] == first);
    }
    return differs;
}

// The 16 partial sums of Sum, in vectors: element i goes to lane i mod 16
// within the whole groups of 16, the rest to lane 0 in order.
template <int W>
struct LaneSums {
    using D = typename Vec<W>::D;
    D acc[kLanes / W] = {};

    [[gnu::always_inline]] inline void Spill(double* s) const {
        for (int a = 0; a < kLanes / W; ++a) {
            Store<W>(s + a * W, acc[a]);
        }
    }
    [[gnu::always_inline]] inline double Total() const {
        double s[kLanes];
        Spill(s);
        return AddLanes(s);
    }
};

template <int W, typename T, bool kShift>
[[gnu::always_inline]] inline bool TakeT(const T* x, double shift, std::int32_t n, double* out) {
    if (n <= 0) {
        return true;
    }
    Convert<T, kShift>(x, shift, n, out);
    return n == 1 || !Differs<W>(out, n, out[0]);
}

// Adds the m doubles of b (whole groups of 16 unless last) to the lane
// sums, comparing each with f.
template <int W>
[[gnu::always_inline]] inline void SumAndCompare(const double* b, std::int32_t m,
                                                 typename Vec<W>::D f, LaneSums<W>& sums,
                                                 typename Vec<W>::M& diff, double* tail) {
    std::int32_t j = 0;
    for (; j + kLanes <= m; j += kLanes) {
        for (int a = 0; a < kLanes / W; ++a) {
            const auto v = Load<W>(b + j + a * W);
            sums.acc[a] += v;
            diff |= v != f;
        }
    }
    if (j < m) {
        sums.Spill(tail);
        for (; j < m; ++j) {
            tail[0] += b[j];
            diff[0] |= b[j] == f[0] ? 0 : -1;
        }
        sums.acc[0] = Load<W>(tail);
    }
}

template <int W>
[[gnu::always_inline]] inline bool SumIfVaries(const double* x, std::int32_t n, double& sum) {
    if (n <= 1) {
        return false;
    }
    typename Vec<W>::M diff = {};
    LaneSums<W> sums;
    double tail[kLanes];
    SumAndCompare<W>(x, n, Splat<W>(x[0]), sums, diff, tail);
    sum = sums.Total();
    return AnyLane<W>(diff);
}

#if defined(KELVANE_FRAME_AVX2)
// 16-bit samples taken on AVX2, eight at a time: the compiler widens them
// to doubles slowly. The same values and comparisons as TakeT.
[[gnu::target("avx2")]] inline void Widen8(const std::int16_t* x, __m256d shift, __m256d& lo,
                                           __m256d& hi) {
    const __m256i w = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x)));
    lo = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(w)), shift);
    hi = _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1)), shift);
}

[[gnu::target("avx2")]] bool TakeInt16Avx2(const std::int16_t* x, double shift, std::int32_t n,
                                           double* out) {
    if (n <= 0) {
        return true;
    }
    const double first = static_cast<double>(x[0]) + shift;
    const __m256d sh = _mm256_set1_pd(shift), f = _mm256_set1_pd(first);
    __m256d diff = _mm256_setzero_pd();
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256d lo, hi;
        Widen8(x + i, sh, lo, hi);
        _mm256_storeu_pd(out + i, lo);
        _mm256_storeu_pd(out + i + 4, hi);
        diff = _mm256_or_pd(diff, _mm256_or_pd(_mm256_cmp_pd(lo, f, _CMP_NEQ_UQ),
                                               _mm256_cmp_pd(hi, f, _CMP_NEQ_UQ)));
    }
    bool differs = _mm256_movemask_pd(diff) != 0;
    for (; i < n; ++i) {
        out[i] = static_cast<double>(x[i]) + shift;
        differs = differs || !(out[i] == first);
    }
    return n == 1 || !differs;
}

#endif

// Kernel(samples, shift) on the view's samples from first, typed; doubles
// with shift 0 are read as they are. (A switch in each entry point, not a
// lambda: the kernels must inline into the entry points, whose
// instructions they take.)
#define KELVANE_ON_VIEW(view, first, Kernel, ...)                                                  \
    switch (view.type) {                                                                           \
    case SampleType::Int16:                                                                        \
        return Kernel<W, std::int16_t, true>(static_cast<const std::int16_t*>(view.data) + first,  \
                                             view.shift, __VA_ARGS__);                             \
    case SampleType::Float32:                                                                      \
        return Kernel<W, float, true>(static_cast<const float*>(view.data) + first, view.shift,    \
                                      __VA_ARGS__);                                                \
    case SampleType::Double:                                                                       \
        break;                                                                                     \
    }                                                                                              \
    if (view.shift == 0.0) {                                                                       \
        return Kernel<W, double, false>(static_cast<const double*>(view.data) + first, view.shift, \
                                        __VA_ARGS__);                                              \
    }                                                                                              \
    return Kernel<W, double, true>(static_cast<const double*>(view.data) + first, view.shift,      \
                                   __VA_ARGS__)

template <int W>
[[gnu::always_inline]] inline bool Take(const SampleView& view, std::int32_t first, std::int32_t n,
                                        double* out) {
#if defined(KELVANE_FRAME_AVX2)
    if (W >= 4 && view.type == SampleType::Int16) {
        return TakeInt16Avx2(static_cast<const std::int16_t*>(view.data) + first, view.shift, n,
                             out);
    }
#endif
    KELVANE_ON_VIEW(view, first, TakeT, n, out);
}

template <int W>
[[gnu::always_inline]] inline bool IsConstant(const double* x, std::int32_t n) {
    return n <= 1 || !Differs<W>(x, n, x[0]);
}

template <int W>
[[gnu::always_inline]] inline double Magnitudes(const double* x, std::int32_t h, double* mag) {
    using D = typename Vec<W>::D;
    LaneSums<W> sums;
    std::int32_t k = 0;
    for (; k + kLanes <= h; k += kLanes) {
        for (int a = 0; a < kLanes / W; ++a) {
            const D re = Load<W>(x + k + a * W), im = Load<W>(x + h + k + a * W);
            const D m = Sqrt<W>(re * re + im * im);
            Store<W>(mag + k + a * W, m);
            sums.acc[a] += m;
        }
    }
    if (k < h) {
        double s[kLanes];
        sums.Spill(s);
        for (; k < h; ++k) {
            const double m = std::sqrt(x[k] * x[k] + x[h + k] * x[h + k]);
            mag[k] = m;
            s[0] += m;
        }
        return AddLanes(s);
    }
    return sums.Total();
}

// The new value of bin j, magnitude a, placed value p, real and imaginary
// parts re and im: both scaled by newMag / a, or (newMag, 0) when a is 0.
template <typename D, typename C>
[[gnu::always_inline]] inline void ReshapeBin(D a, D p, const C& c, D& re, D& im) {
    const D newMag = ((a * c.scale + c.shift) * c.factor + 1.0) * p;
    const auto zero = a == 0.0;
    const D s = zero ? D{} : newMag / a;
    re = zero ? newMag : re * s;
    im = im * s;
}

template <int W>
[[gnu::always_inline]] inline void ReshapeRange(double* x, std::int32_t h, const double* a,
                                                const Contrast& contrast, std::int32_t j0,
                                                std::int32_t j1, auto placed) {
    using D = typename Vec<W>::D;
    std::int32_t j = j0;
    for (; j + W <= j1; j += W) {
        D re = Load<W>(x + j), im = Load<W>(x + h + j);
        ReshapeBin<D>(Load<W>(a + j), placed.template Vector<W>(j), contrast, re, im);
        Store<W>(x + j, re);
        Store<W>(x + h + j, im);
    }
    for (; j < j1; ++j) {
        ReshapeBin<double>(a[j], placed.Scalar(j), contrast, x[j], x[h + j]);
    }
}

struct Placed {
    const double* p;
    template <int W>
    [[gnu::always_inline]] typename Vec<W>::D Vector(std::int32_t j) const {
        return Load<W>(p + j);
    }
    [[gnu::always_inline]] double Scalar(std::int32_t j) const { return p[j]; }
};

// shape(mag[j]), as Contrast::operator() gives it.
struct Shaped {
    const double* mag;
    const Contrast& shape;
    template <int W>
    [[gnu::always_inline]] typename Vec<W>::D Vector(std::int32_t j) const {
        return (Load<W>(mag + j) * shape.scale + shape.shift) * shape.factor + 1.0;
    }
    [[gnu::always_inline]] double Scalar(std::int32_t j) const { return shape(mag[j]); }
};

// shape(0) everywhere.
struct Flat {
    double value;
    template <int W>
    [[gnu::always_inline]] typename Vec<W>::D Vector(std::int32_t) const {
        return Splat<W>(value);
    }
    [[gnu::always_inline]] double Scalar(std::int32_t) const { return value; }
};

template <int W>
[[gnu::always_inline]] inline void Reshape(double* x, std::int32_t h, const double* a,
                                           const double* placed, const Contrast& contrast) {
    ReshapeRange<W>(x, h, a, contrast, 0, h, Placed{placed});
}

template <int W>
[[gnu::always_inline]] inline void ReshapeShaped(double* x, std::int32_t h, const double* a,
                                                 const double* mag, std::int32_t keep,
                                                 const Contrast& shape, const Contrast& contrast) {
    ReshapeRange<W>(x, h, a, contrast, 0, keep, Shaped{mag, shape});
    ReshapeRange<W>(x, h, a, contrast, keep, h, Flat{shape(0.0)});
}

template <int W>
[[gnu::always_inline]] inline void Window(const double* x, const double* w, double gain,
                                          std::int32_t n, double* out) {
    for (std::int32_t i = 0; i < n; ++i) {
        out[i] = x[i] * w[i] * gain;
    }
}

template <int W>
[[gnu::always_inline]] inline void WindowAdd(const double* x, const double* w, double gain,
                                             const double* prev, std::int32_t n, double* out,
                                             LaneExtremes& e) {
    using D = typename Vec<W>::D;
    constexpr int kA = kLanes / W;
    D hi[kA], lo[kA], zero[kA];
    for (int a = 0; a < kA; ++a) {
        hi[a] = Load<W>(e.hi + a * W);
        lo[a] = Load<W>(e.lo + a * W);
        zero[a] = Load<W>(e.zero + a * W);
    }
    const auto add = [&](std::int32_t i, int a) __attribute__((always_inline)) {
        const D v = Load<W>(x + i) * Load<W>(w + i) * gain + Load<W>(prev + i);
        Store<W>(out + i, v);
        hi[a] = v > hi[a] ? v : hi[a];
        lo[a] = v < lo[a] ? v : lo[a];
        zero[a] += v * 0.0;
    };
    std::int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int a = 0; a < kA; ++a) {
            add(i + a * W, a);
        }
    }
    for (; i + W <= n; i += W) {
        add(i, 0);
    }
    for (int a = 0; a < kA; ++a) {
        Store<W>(e.hi + a * W, hi[a]);
        Store<W>(e.lo + a * W, lo[a]);
        Store<W>(e.zero + a * W, zero[a]);
    }
    for (; i < n; ++i) {
        const double v = x[i] * w[i] * gain + prev[i];
        out[i] = v;
        e.hi[0] = v > e.hi[0] ? v : e.hi[0];
        e.lo[0] = v < e.lo[0] ? v : e.lo[0];
        e.zero[0] += v * 0.0;
    }
    e.any = e.any || n > 0;
}

} // namespace

LaneExtremes::LaneExtremes() {
    std::fill(hi, hi + kLanes, -std::numeric_limits<double>::infinity());
    std::fill(lo, lo + kLanes, std::numeric_limits<double>::infinity());
    std::fill(zero, zero + kLanes, 0.0);
}

ValueExtremes LaneExtremes::ToValues() const {
    ValueExtremes v;
    if (!any) {
        return v;
    }
    v.any = true;
    v.max = *std::max_element(hi, hi + kLanes);
    v.min = *std::min_element(lo, lo + kLanes);
    v.finite = std::all_of(zero, zero + kLanes, [](double z) { return z == 0.0; });
    return v;
}

// The entry points of one set of kernels, compiled with ATTR.
#define KELVANE_FRAME_LOOPS(Name, W, WT, ATTR)                                                     \
    struct Name {                                                                                  \
        ATTR static bool Take(const SampleView& v, std::int32_t f, std::int32_t n, double* o) {    \
            return ::Take<WT>(v, f, n, o);                                                         \
        }                                                                                          \
        ATTR static bool SumIfVaries(const double* x, std::int32_t n, double& s) {                 \
            return ::SumIfVaries<WT>(x, n, s);                                                     \
        }                                                                                          \
        ATTR static bool IsConstant(const double* x, std::int32_t n) {                             \
            return ::IsConstant<WT>(x, n);                                                         \
        }                                                                                          \
        ATTR static double Magnitudes(const double* x, std::int32_t h, double* m) {                \
            return ::Magnitudes<W>(x, h, m);                                                       \
        }                                                                                          \
        ATTR static void Reshape(double* x, std::int32_t h, const double* a, const double* p,      \
                                 const Contrast& c) {                                              \
            ::Reshape<W>(x, h, a, p, c);                                                           \
        }                                                                                          \
        ATTR static void ReshapeShaped(double* x, std::int32_t h, const double* a,                 \
                                       const double* m, std::int32_t keep, const Contrast& s,      \
                                       const Contrast& c) {                                        \
            ::ReshapeShaped<W>(x, h, a, m, keep, s, c);                                            \
        }                                                                                          \
        ATTR static void Window(const double* x, const double* w, double g, std::int32_t n,        \
                                double* o) {                                                       \
            ::Window<W>(x, w, g, n, o);                                                            \
        }                                                                                          \
        ATTR static void WindowAdd(const double* x, const double* w, double g, const double* p,    \
                                   std::int32_t n, double* o, LaneExtremes& e) {                   \
            ::WindowAdd<W>(x, w, g, p, n, o, e);                                                   \
        }                                                                                          \
        static constexpr FrameLoops kLoops{&Take,    &SumIfVaries,   &IsConstant, &Magnitudes,     \
                                           &Reshape, &ReshapeShaped, &Window,     &WindowAdd};     \
    }

namespace {
KELVANE_FRAME_LOOPS(BaselineLoops, 2, 2, );
#if defined(KELVANE_FRAME_AVX2)
KELVANE_FRAME_LOOPS(Avx2Loops, 4, 4, [[gnu::target("avx2")]]);
KELVANE_FRAME_LOOPS(Avx512Loops, 8, 4, [[gnu::target("avx2,avx512f,avx512dq,avx512vl")]]);
#endif
} // namespace

const FrameLoops* FrameLoopsOn(LoopPath path) {
    switch (path) {
    case LoopPath::Baseline:
        return &BaselineLoops::kLoops;
    case LoopPath::Avx2:
#if defined(KELVANE_FRAME_AVX2)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) {
            return &Avx2Loops::kLoops;
        }
#endif
        return nullptr;
    case LoopPath::Avx512:
#if defined(KELVANE_FRAME_AVX2)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
            __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
            return &Avx512Loops::kLoops;
        }
#endif
        return nullptr;
    }
    return nullptr;
}

const FrameLoops& FrameLoopsFor(std::int32_t width) {
    if (width == 4) {
        for (const LoopPath path : {LoopPath::Avx512, LoopPath::Avx2}) {
            if (const FrameLoops* loops = FrameLoopsOn(path)) {
                return *loops;
            }
        }
    }
    return BaselineLoops::kLoops;
}
