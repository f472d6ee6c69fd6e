// Benchmark only: block/RealFFT.h's interface with FFTW doing the
// transforms. bench/morph.sh compiles the signal library and the morph engine
// a second time with this header in front of the real one, so that the same
// frame loop runs on FFTW's transforms (r2c and c2r, planned with
// FFTW_MEASURE) as the yardstick for ours. Never part of the program.
#pragma once

#include <cstdint>
#include <vector>

class FFTWork {
public:
    explicit FFTWork(std::int32_t maxSize);
    ~FFTWork();
    FFTWork(const FFTWork&) = delete;
    FFTWork& operator=(const FFTWork&) = delete;
    std::int32_t MaxSize() const { return m_iMaxSize; }

private:
    friend class RealFFT;
    std::int32_t m_iMaxSize;
    double* m_pA;
    double* m_pB;
};

class RealFFT {
public:
    explicit RealFFT(std::int32_t n); // on one thread at a time: FFTW plans
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;
    std::int32_t Size() const { return m_iSize; }

    void Forward(double* data, FFTWork& work) const { Forward(data, data, work); }
    void Forward(const double* in, double* data, FFTWork& work) const;
    void Inverse(double* data, FFTWork& work, double scale = 1.0) const;

private:
    std::int32_t m_iSize;
    void* m_Forward;
    void* m_Inverse;
};
