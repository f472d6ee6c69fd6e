// The loops over samples and spectra that the frame loop and the modulation
// analysis share, written so that they vectorise: sums in 16 interleaved
// partial sums added up in a fixed order, so that a result is the same on
// either clone (see Clones.h) and on any thread.
#pragma once

#include <cstdint>

bool IsConstant(const double* x, std::int32_t n);
double Sum(const double* x, std::int32_t n);
// y[i] = x[i] + add; y may be x.
void AddTo(const double* x, double add, double* y, std::int32_t n);
// Magnitudes of the packed spectrum x of 2h points, bin 0 pairing the DC and
// the Nyquist terms: mag[k] = sqrt(x[k]^2 + x[h + k]^2), k < h; returns
// their sum. mag may be x.
double Magnitudes(const double* x, std::int32_t h, double* mag);
// The largest power x[k]^2 + x[h + k]^2 of the packed spectrum, k < h.
double MaxPower(const double* x, std::int32_t h);
