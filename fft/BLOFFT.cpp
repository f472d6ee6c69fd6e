// The Block transforms run on RealFFT plans (fft/RealFFT.h), one plan and
// one scratch space per size and per thread, built on first use.
#include "fft/BLOFFT.h"

#include "block/BlockAssert.h"
#include "fft/RealFFT.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <memory>

namespace {

struct CachedPlan {
    explicit CachedPlan(std::int32_t n) : fft(n), work(n) {}
    RealFFT fft;
    FFTWork work;
};

// The twiddle-table cache: one plan per size, per thread, so that transforms
// on several threads never share scratch space. A thread's plans are
// released when the thread ends (for the main thread, at program exit).
struct TableCache {
    std::array<std::unique_ptr<CachedPlan>, 31> plans; // indexed by log2(N)
    void Release() {
        for (std::unique_ptr<CachedPlan>& plan : plans) {
            plan.reset();
        }
    }
};
thread_local TableCache tCache;

// The plan for N. Log2 reports a size that is not a power of two; N / 2 must
// be one as well, which rules out N = 1.
CachedPlan& PlanFor(std::int32_t N) {
    int iLog;
    if (N >= 2 && (N & (N - 1)) == 0) {
        iLog = std::countr_zero(static_cast<std::uint32_t>(N));
    } else {
        Log2(N);
        iLog = Log2(N / 2) + 1;
    }
    std::unique_ptr<CachedPlan>& plan = tCache.plans[static_cast<std::size_t>(iLog)];
    if (!plan) {
        plan = std::make_unique<CachedPlan>(N);
    }
    return *plan;
}

// Each transform inverts the spacing times the size: seconds per sample
// become the bin width in Hz and back.
Block& Transformed(Block& block, BlockDomain domain) {
    block.Delta() = 1.0 / (block.GetSize() * block.Delta());
    block.Domain() = domain;
    return block;
}

} // namespace

Block& ForwardFFT(Block& block) {
    CachedPlan& p = PlanFor(block.GetSize());
    p.fft.Forward(block.Data(), p.work);
    return Transformed(block, dmComp);
}

Block& InverseFFT(Block& block) {
    CachedPlan& p = PlanFor(block.GetSize());
    p.fft.Inverse(block.Data(), p.work);
    return Transformed(block, dmTime);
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
