#include "block/Block.h"

#include "system/HugePages.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numbers>
#include <vector>

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
// Values at or above this are not taken as the decibel floor.
constexpr double kFloorLimit = 1e38;

// Zeroed storage for n doubles; calloc leaves untouched pages unmapped, so a
// large result array costs nothing until it is written.
double* AllocateZeroed(std::int32_t n) {
    if (n == 0) {
        return nullptr;
    }
    void* p = std::calloc(static_cast<std::size_t>(n), sizeof(double));
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<double*>(p);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction and sizing

Block::Block() : m_iSize(0), m_pData(nullptr) {
    ResetDescription();
}

Block::Block(std::int32_t n) : m_iSize(0), m_pData(nullptr) {
    SetSize(n);
}

Block::Block(std::int32_t n, Unfilled) : m_iSize(0), m_pData(nullptr) {
    BLOCK_ASSERT(n >= 0);
    if (n > 0) {
        m_pData = static_cast<double*>(
            AllocateForHugePages(sizeof(double) * static_cast<std::size_t>(n)));
        if (m_pData == nullptr) {
            throw std::bad_alloc();
        }
    }
    m_iSize = n;
    ResetDescription();
}

Block::Block(const Block& bSrc) : m_iSize(0), m_pData(nullptr) {
    SetSize(bSrc.m_iSize);
    // An empty source has no range to copy.
    if (m_iSize > 0) {
        CopyRange(bSrc, 0, -1, 0);
    }
}

Block::Block(Block&& bSrc) noexcept
    : m_iSize(bSrc.m_iSize), m_pData(bSrc.m_pData), m_dStart(bSrc.m_dStart),
      m_dDelta(bSrc.m_dDelta), m_dReserved(bSrc.m_dReserved), m_eDomain(bSrc.m_eDomain),
      m_cTag(bSrc.m_cTag), m_bDoCheckRange(bSrc.m_bDoCheckRange) {
    std::memcpy(m_szLabel, bSrc.m_szLabel, sizeof m_szLabel);
    std::memcpy(m_szUnit, bSrc.m_szUnit, sizeof m_szUnit);
    bSrc.m_iSize = 0;
    bSrc.m_pData = nullptr;
    bSrc.ResetDescription();
}

Block& Block::operator=(Block&& bSrc) noexcept {
    if (this != &bSrc) {
        std::free(m_pData);
        m_iSize = bSrc.m_iSize;
        m_pData = bSrc.m_pData;
        m_dStart = bSrc.m_dStart;
        m_dDelta = bSrc.m_dDelta;
        m_dReserved = bSrc.m_dReserved;
        m_eDomain = bSrc.m_eDomain;
        m_cTag = bSrc.m_cTag;
        m_bDoCheckRange = bSrc.m_bDoCheckRange;
        std::memcpy(m_szLabel, bSrc.m_szLabel, sizeof m_szLabel);
        std::memcpy(m_szUnit, bSrc.m_szUnit, sizeof m_szUnit);
        bSrc.m_iSize = 0;
        bSrc.m_pData = nullptr;
        bSrc.ResetDescription();
    }
    return *this;
}

Block::~Block() {
    std::free(m_pData);
}

void Block::SetSize(std::int32_t n) {
    // clang-format off
    BLOCK_ASSERT(n>=0);
    // clang-format on
    // Allocate before freeing, so that a failed allocation leaves the block
    // as it was.
    double* pNew = AllocateZeroed(n);
    std::free(m_pData);
    m_pData = pNew;
    m_iSize = n;
    ResetDescription();
}

void Block::ResetDescription() {
    m_dStart = 0.0;
    m_dDelta = 1.0;
    m_dReserved = 1.0;
    m_eDomain = dmTime;
    m_cTag = 0;
    m_bDoCheckRange = true;
    std::memset(m_szLabel, 0, sizeof m_szLabel);
    std::memset(m_szUnit, 0, sizeof m_szUnit);
}

bool Block::SetDoCheckRange(bool b) {
    const bool bOld = m_bDoCheckRange;
    m_bDoCheckRange = b;
    return bOld;
}

double& Block::ClearedScratch() {
    // One per thread: the morph computes frames on several threads.
    thread_local double dScratch = 0.0;
    dScratch = 0.0;
    return dScratch;
}

// ---------------------------------------------------------------------------
// Ranges

std::int32_t Block::LastIndex() const {
    // A power spectrum's values fill the first half only.
    return m_eDomain == dmPower ? (m_iSize - 1) >> 1 : m_iSize - 1;
}

void Block::CheckRange(std::int32_t iKd, std::int32_t& iKf) const {
    if (iKf < 0) {
        iKf = LastIndex();
    }
    // The condition's text is the failure report.
    // clang-format off
    BLOCK_ASSERT(iKd>=0 && iKd<=iKf && iKf<m_iSize);
    // clang-format on
}

// ---------------------------------------------------------------------------
// Bulk operations

Block& Block::Fill(double dValue, std::int32_t kd, std::int32_t kf) {
    CheckRange(kd, kf);
    std::fill(m_pData + kd, m_pData + kf + 1, dValue);
    return *this;
}

Block& Block::CopyRange(const Block& bSrc, std::int32_t iKd, std::int32_t iKf, std::int32_t iKn) {
    // -1 stands for the destination's last index: a whole block into a fresh
    // one of the same size.
    if (iKf < 0) {
        iKf = LastIndex();
    }
    // The condition's text is the failure report.
    // clang-format off
    BLOCK_ASSERT(iKd>=0 && iKd<=iKf && iKf<bSrc.m_iSize);
    BLOCK_ASSERT(iKf-iKd+iKn<m_iSize && iKn>=0 && iKd<=iKf);
    // clang-format on
    // memmove: a copy within one block stays correct.
    std::memmove(m_pData + iKn, bSrc.m_pData + iKd,
                 static_cast<std::size_t>(iKf - iKd + 1) * sizeof(double));
    return *this;
}

Block& Block::operator+=(const double& dValue) {
    // Copied first: dValue may be an element of this block.
    const double d = dValue;
    double* p = m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] += d;
    }
    return *this;
}

Block& Block::operator*=(const double& dValue) {
    const double d = dValue;
    double* p = m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] *= d;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Element-wise with a block

Block& Block::operator+=(const Block& bOper) {
    // The condition's text is the failure report.
    // clang-format off
    BLOCK_ASSERT(m_iSize==bOper.m_iSize);
    // clang-format on
    double* p = m_pData;
    const double* o = bOper.m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] += o[i];
    }
    return *this;
}

Block& Block::operator-=(const Block& bOper) {
    // clang-format off
    BLOCK_ASSERT(m_iSize==bOper.m_iSize);
    // clang-format on
    double* p = m_pData;
    const double* o = bOper.m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] -= o[i];
    }
    return *this;
}

Block& Block::operator*=(const Block& bOper) {
    // clang-format off
    BLOCK_ASSERT(m_iSize==bOper.m_iSize);
    // clang-format on
    double* p = m_pData;
    const double* o = bOper.m_pData;
    if (m_eDomain == dmComp && bOper.m_eDomain == dmComp) {
        // Complex product bin by bin; an odd last element stays.
        const std::int32_t h = m_iSize / 2;
        double* re = p;
        double* im = p + h;
        const double* oRe = o;
        const double* oIm = o + h;
        for (std::int32_t k = 0; k < h; ++k) {
            const double a = re[k];
            const double b = im[k];
            const double c = oRe[k];
            const double d = oIm[k];
            re[k] = a * c - b * d;
            im[k] = a * d + c * b;
        }
    } else {
        for (std::int32_t i = 0; i < m_iSize; ++i) {
            p[i] *= o[i];
        }
    }
    return *this;
}

Block& Block::operator/=(const Block& bOper) {
    // clang-format off
    BLOCK_ASSERT(m_iSize==bOper.m_iSize);
    // clang-format on
    double* p = m_pData;
    const double* o = bOper.m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] = o[i] == 0.0 ? 0.0 : p[i] / o[i];
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Element functions

Block& Block::Sqrt() {
    double* p = m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        // The root of the magnitude, with the sign of the element.
        p[i] = std::copysign(std::sqrt(std::fabs(p[i])), p[i]);
    }
    return *this;
}

Block& Block::Abs() {
    double* p = m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] = std::fabs(p[i]);
    }
    return *this;
}

Block& Block::ToDecibels() {
    double* p = m_pData;
    // The floor is the smallest positive element on entry; it replaces the
    // non-positive ones.
    double dFloor = kFloorLimit;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        const double e = p[i];
        if (e > 0.0 && e < dFloor) {
            dFloor = e;
        }
    }
    const bool bHasFloor = dFloor < kFloorLimit;
    const double dFloorDb = bHasFloor ? 10.0 * std::log10(dFloor) : 0.0;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        if (p[i] > 0.0) {
            p[i] = 10.0 * std::log10(p[i]);
        } else if (bHasFloor) {
            p[i] = dFloorDb;
        } else {
            // Without a floor the conversion stops here; the rest keeps its values.
            break;
        }
    }
    return *this;
}

Block& Block::FromDecibels() {
    double* p = m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] = std::pow(10.0, 0.1 * p[i]);
    }
    return *this;
}

Block& Block::Differentiate() {
    double* p = m_pData;
    // Backwards, so that every difference uses the values on entry.
    for (std::int32_t i = m_iSize - 1; i > 0; --i) {
        p[i] -= p[i - 1];
    }
    if (m_iSize > 0) {
        p[0] = 0.0;
    }
    return *this;
}

Block& Block::Integrate() {
    double* p = m_pData;
    double dSum = 0.0;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        dSum += p[i];
        p[i] = dSum;
    }
    return *this;
}

Block& Block::FillGaps() {
    double* p = m_pData;
    std::int32_t a = -1; // last non-zero element seen
    for (std::int32_t b = 0; b < m_iSize; ++b) {
        if (p[b] == 0.0) {
            continue;
        }
        if (a >= 0 && b - a > 1) {
            const double s = (p[b] - p[a]) / static_cast<double>(b - a);
            double v = p[a];
            for (std::int32_t k = a + 1; k < b; ++k) {
                v += s;
                p[k] = v;
            }
        }
        a = b;
    }
    return *this;
}

namespace {

// The cubic ease p + (q - p) * x^2 * (3L - 2x) / L^3, in doubles so that no
// length overflows.
double EaseCurve(double p, double q, std::int64_t x, std::int64_t L) {
    const double dx = static_cast<double>(x);
    const double dL = static_cast<double>(L);
    return p + (q - p) * (dx * dx * (3.0 * dL - 2.0 * dx)) / (dL * dL * dL);
}

} // namespace

Block& Block::FillGapsSmooth(bool bPeriodic) {
    double* p = m_pData;
    std::int32_t first = -1;
    std::int32_t a = -1;
    for (std::int32_t b = 0; b < m_iSize; ++b) {
        if (p[b] == 0.0) {
            continue;
        }
        if (first < 0) {
            first = b;
        }
        if (a >= 0) {
            for (std::int32_t k = a + 1; k < b; ++k) {
                p[k] = EaseCurve(p[a], p[b], k - a, b - a);
            }
        }
        a = b;
    }
    if (!bPeriodic || first < 0) {
        return *this;
    }
    // One curve from the last non-zero element, one period earlier, to the
    // first one, cut by the block's end.
    const std::int32_t last = a;
    const std::int64_t n = m_iSize;
    const std::int64_t L = n - (last - first);
    const double dp = p[last];
    const double dq = p[first];
    for (std::int64_t k = last + 1; k < n; ++k) {
        p[k] = EaseCurve(dp, dq, k - last, L);
    }
    for (std::int64_t k = 0; k < first; ++k) {
        p[k] = EaseCurve(dp, dq, k + n - last, L);
    }
    return *this;
}

Block& Block::RemoveMean() {
    std::int32_t kf = -1;
    CheckRange(0, kf);
    // An index-order sum of equal values can miss n times their value; the
    // mean of a constant range is taken exactly, so that it leaves exact zeros.
    const double* p = m_pData;
    std::int32_t i = 1;
    while (i <= kf && p[i] == p[0]) {
        ++i;
    }
    const double m = i > kf ? p[0] : Mean(0, kf);
    *this += -m;
    return *this;
}

Block& Block::HannSmooth() {
    // The condition's text is the failure report.
    // clang-format off
    BLOCK_ASSERT(m_eDomain==dmComp);
    // clang-format on
    const std::int32_t h = m_iSize / 2;
    for (double* x : {m_pData, m_pData + h}) {
        double prev = 0.0;
        for (std::int32_t k = 0; k < h; ++k) {
            const double cur = x[k];
            const double next = k + 1 < h ? x[k + 1] : 0.0;
            x[k] = 0.5 * cur - 0.25 * (prev + next);
            prev = cur;
        }
    }
    return *this;
}

Block& Block::Clip(double dBound1, double dBound2) {
    const double hi = std::max(dBound1, dBound2);
    const double lo = std::min(dBound1, dBound2);
    if (hi == lo) {
        return Fill(hi, 0, -1);
    }
    double* p = m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] = p[i] > hi ? hi : (p[i] < lo ? lo : p[i]);
    }
    return *this;
}

Block& Block::MaxWith(const Block& bOper) {
    double* p = m_pData;
    const double* o = bOper.m_pData;
    for (std::int32_t i = 0; i < m_iSize; ++i) {
        p[i] = o[i] > p[i] ? o[i] : p[i];
    }
    return *this;
}

Block& Block::Convolve(Block& bKernel, GoOnFunc pfnGoOn, void* pUser, int nCalls) {
    const std::int32_t n = m_iSize;
    const std::int32_t kn = bKernel.m_iSize;
    const std::int32_t c = kn / 2;
    std::int32_t step = nCalls != 0 ? n / nCalls : 1;
    if (step < 1) {
        step = 1;
    }
    const std::vector<double> x(m_pData, m_pData + n);
    bKernel.SetDoCheckRange(false);
    const double* kernel = bKernel.m_pData;
    for (std::int32_t i = 0; i < n; ++i) {
        if (pfnGoOn != nullptr && i % step == 0 && !pfnGoOn(pUser)) {
            break;
        }
        // Terms outside the input count as 0, and so does the kernel index kn
        // of an even kernel.
        const std::int32_t jLo = std::max(-c, -i);
        const std::int32_t jHi = std::min(c, n - 1 - i);
        double dSum = 0.0;
        for (std::int32_t j = jLo; j <= jHi; ++j) {
            const std::int32_t iKernel = c - j;
            if (iKernel < kn) {
                dSum += kernel[iKernel] * x[i + j];
            }
        }
        m_pData[i] = dSum;
    }
    bKernel.SetDoCheckRange(true);
    return *this;
}

// ---------------------------------------------------------------------------
// Statistics

Extremes Block::FindExtremes(std::int32_t kd, std::int32_t kf) const {
    CheckRange(kd, kf);
    const double* p = m_pData;
    Extremes ex{p[kd], p[kd], kd, kd};
    for (std::int32_t i = kd + 1; i <= kf; ++i) {
        if (p[i] < ex.dMin) {
            ex.dMin = p[i];
            ex.iMin = i;
        } else if (p[i] > ex.dMax) {
            ex.dMax = p[i];
            ex.iMax = i;
        }
    }
    return ex;
}

double Block::Sum(std::int32_t kd, std::int32_t kf) const {
    CheckRange(kd, kf);
    const double* p = m_pData;
    double dSum = 0.0;
    for (std::int32_t i = kd; i <= kf; ++i) {
        dSum += p[i];
    }
    return dSum;
}

double Block::Mean(std::int32_t kd, std::int32_t kf) const {
    CheckRange(kd, kf);
    return Sum(kd, kf) / static_cast<double>(kf - kd + 1);
}

double Block::StdDev(std::int32_t kd, std::int32_t kf) const {
    CheckRange(kd, kf);
    if (kf == kd) {
        return 0.0; // one element does not vary
    }
    const double m = Mean(kd, kf);
    const double* p = m_pData;
    double dSum = 0.0;
    for (std::int32_t i = kd; i <= kf; ++i) {
        const double d = p[i] - m;
        dSum += d * d;
    }
    return std::sqrt(dSum / static_cast<double>(kf - kd));
}

// ---------------------------------------------------------------------------
// Spectral operations

const Block& Block::ToPolar(Block& bMag, Block& bPhase) const {
    const std::int32_t h = m_iSize / 2;
    if (bMag.m_iSize != h) {
        bMag.SetSize(h);
    }
    if (bPhase.m_iSize != h) {
        bPhase.SetSize(h);
    }
    const double* re = m_pData;
    const double* im = m_pData + h;
    double* mag = bMag.m_pData;
    double* phase = bPhase.m_pData;
    for (std::int32_t k = 0; k < h; ++k) {
        mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        phase[k] =
            re[k] == 0.0 && im[k] == 0.0 ? 0.0 : std::atan2(-im[k], re[k]) * kDegreesPerRadian;
    }
    bMag.m_dStart = bPhase.m_dStart = m_dStart;
    bMag.m_dDelta = bPhase.m_dDelta = m_dDelta;
    return *this;
}

Block& Block::FromPolar(const Block& bMag, const Block& bPhase) {
    const std::int32_t nk = bMag.m_iSize;
    BLOCK_ASSERT(bPhase.GetSize() == nk);
    if (m_iSize != 2 * nk) {
        SetSize(2 * nk);
    }
    const double* mag = bMag.m_pData;
    const double* phase = bPhase.m_pData;
    double* re = m_pData;
    double* im = m_pData + nk;
    for (std::int32_t k = 0; k < nk; ++k) {
        const double a = phase[k] * kRadiansPerDegree;
        re[k] = std::cos(a) * mag[k];
        im[k] = -std::sin(a) * mag[k];
    }
    return *this;
}

// ---------------------------------------------------------------------------
// Histogram

Block& Block::Histogram(Block& bHist, std::int32_t kd, std::int32_t kf) const {
    CheckRange(kd, kf);
    const double dStart = bHist.m_dStart;
    const double dDelta = bHist.m_dDelta;
    const double dLast = static_cast<double>(bHist.m_iSize - 1);
    const double* p = m_pData;
    for (std::int32_t i = kd; i <= kf; ++i) {
        double t = (p[i] - dStart) / dDelta;
        // Written so that an undefined t lands in bin 0 too.
        if (!(t >= 0.0)) {
            t = 0.0;
        } else if (t > dLast) {
            t = dLast;
        }
        bHist.m_pData[static_cast<std::int32_t>(t)] += 1.0;
    }
    return bHist;
}

// ---------------------------------------------------------------------------
// Free functions

std::int32_t Log2(std::int32_t N) {
    std::int32_t M = 0;
    // Stops at 2^30, the largest power of two of a signed 32-bit number.
    while (M < 30 && (1 << M) < N) {
        ++M;
    }
    BLOCK_ASSERT((1 << M) == N);
    return M;
}
