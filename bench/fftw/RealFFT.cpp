// Benchmark only: see bench/fftw/block/RealFFT.h.
#include "block/RealFFT.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

FFTWork::FFTWork(std::int32_t maxSize)
    : m_iMaxSize(maxSize), m_pA(fftw_alloc_real(static_cast<std::size_t>(maxSize) + 2)),
      m_pB(fftw_alloc_real(static_cast<std::size_t>(maxSize) + 2)) {}

FFTWork::~FFTWork() {
    fftw_free(m_pA);
    fftw_free(m_pB);
}

namespace {

// FFTW_MEASURE plans take long to make; each run of kelvane-cli would pay for
// them again. The script names a wisdom file, so that only the first run of
// a size plans and the timed runs reuse its plans.
const char* WisdomFile() {
    return std::getenv("KELVANE_FFTW_WISDOM");
}

} // namespace

RealFFT::RealFFT(std::int32_t n) : m_iSize(n) {
    static const bool imported = WisdomFile() && fftw_import_wisdom_from_filename(WisdomFile());
    (void)imported;
    double* a = fftw_alloc_real(static_cast<std::size_t>(n) + 2);
    double* b = fftw_alloc_real(static_cast<std::size_t>(n) + 2);
    auto* spectrum = reinterpret_cast<fftw_complex*>(b);
    m_Forward = fftw_plan_dft_r2c_1d(n, a, spectrum, FFTW_MEASURE);
    m_Inverse = fftw_plan_dft_c2r_1d(n, spectrum, a, FFTW_MEASURE);
    if (WisdomFile()) {
        fftw_export_wisdom_to_filename(WisdomFile());
    }
    fftw_free(a);
    fftw_free(b);
}

RealFFT::~RealFFT() {
    fftw_destroy_plan(static_cast<fftw_plan>(m_Forward));
    fftw_destroy_plan(static_cast<fftw_plan>(m_Inverse));
}

// FFTW's r2c output (re, im of bins 0 .. N/2, unscaled) to the packed layout
// (re 0 .. N/2-1, Nyquist, im 1 .. N/2-1, times 2 / sqrt N), and back.
void RealFFT::Forward(const double* in, double* data, FFTWork& work) const {
    const std::int32_t n = m_iSize, h = n / 2;
    std::memcpy(work.m_pA, in, sizeof(double) * static_cast<std::size_t>(n));
    auto* spectrum = reinterpret_cast<fftw_complex*>(work.m_pB);
    fftw_execute_dft_r2c(static_cast<fftw_plan>(m_Forward), work.m_pA, spectrum);
    const double s = 2.0 / std::sqrt(static_cast<double>(n));
    const double* b = work.m_pB;
    data[0] = b[0] * s;
    data[h] = b[2 * h] * s;
    for (std::int32_t k = 1; k < h; ++k) {
        data[k] = b[2 * k] * s;
        data[h + k] = b[2 * k + 1] * s;
    }
}

// c2r destroys its input, which is scratch here.
void RealFFT::Inverse(double* data, FFTWork& work, double scale) const {
    const std::int32_t n = m_iSize, h = n / 2;
    double* b = work.m_pB;
    b[0] = data[0];
    b[1] = 0.0;
    b[2 * h] = data[h];
    b[2 * h + 1] = 0.0;
    for (std::int32_t k = 1; k < h; ++k) {
        b[2 * k] = data[k];
        b[2 * k + 1] = data[h + k];
    }
    fftw_execute_dft_c2r(static_cast<fftw_plan>(m_Inverse), reinterpret_cast<fftw_complex*>(b),
                         work.m_pA);
    const double f = scale / (2.0 / std::sqrt(static_cast<double>(n)) * n);
    const double* a = work.m_pA;
    for (std::int32_t i = 0; i < n; ++i) {
        data[i] = a[i] * f;
    }
}
