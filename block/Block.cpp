#include "block/Block.h"

#include "block/BlockAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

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
