// Real FFT on Blocks, in place, with the packed spectrum layout.
//
// For N = 2h real samples x[n], ForwardFFT stores X[k] = (2/sqrt(N)) *
// sum x[n] e^(-2 pi i k n / N) as: element 0 the DC term, elements 1..h-1
// the real parts, element h the Nyquist term, elements h+1..N-1 the
// imaginary parts of bins 1..h-1. InverseFFT is its exact inverse. Each
// transform replaces m_dDelta by 1 / (N * m_dDelta); m_dStart is untouched.
//
// N must be a power of two, at least 2 (checked by Log2). The twiddle
// tables are cached per thread and per size, so transforms may run on
// several threads at once, each on its own blocks.
#pragma once

#include "block/Block.h"

Block& ForwardFFT(Block& block);
Block& InverseFFT(Block& block);
// Spectrum to power spectrum: element k = re^2 + im^2, upper half zero.
Block& ToPower(Block& block);
// ForwardFFT, then HannSmooth when smooth, ToPower, ToDecibels when decibels.
Block& Analyze(Block& block, bool smooth, bool decibels);

// Releases this thread's twiddle tables (also done at thread and program end).
void ReleaseTables();
