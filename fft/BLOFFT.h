// Real FFT on Blocks, in place, with the packed spectrum layout.
//
// For N = 2h real samples x[n], ForwardFFT stores X[k] = (2/sqrt(N)) *
// sum x[n] e^(-2 pi i k n / N) as: element 0 the DC term, elements 1..h-1
// the real parts, element h the Nyquist term, elements h+1..N-1 the
// imaginary parts of bins 1..h-1. InverseFFT is its exact inverse (a round
// trip returns the samples to within about 1e-15 of their RMS). Each
// transform replaces m_dDelta by 1 / (N * m_dDelta); m_dStart is untouched.
// Neither checks the domain it is given.
//
// N must be a power of two, at least 2; any other size fails the assertion
// "(1 << M) == N" of Log2. ToPower and Block::MulConjugate pair element k
// with element h+k, so that in element 0 the DC and the Nyquist terms count
// as one complex value.
//
// The transforms run on the plans of fft/RealFFT.h, which loops that
// transform many frames of one size use directly.
//
// Thread safety: the plans (twiddle tables) and scratch arrays are cached per
// thread and per size, so transforms may run on several threads at once, each
// on its own blocks. Once a thread has transformed a size, further transforms
// of that size allocate nothing.
#pragma once

#include "block/Block.h"

// Real samples to packed spectrum; the domain becomes dmComp.
Block& ForwardFFT(Block& block);
// Packed spectrum to real samples; the domain becomes dmTime.
Block& InverseFFT(Block& block);
// Spectrum to power spectrum: element k = re^2 + im^2 for k < h, the upper
// half zero; the domain becomes dmPower.
Block& ToPower(Block& block);
// ForwardFFT, then HannSmooth when smooth, ToPower, ToDecibels when decibels.
Block& Analyze(Block& block, bool smooth, bool decibels);

// Releases this thread's tables; the next transform rebuilds what it needs.
// A thread's tables are also released when it ends, the main thread's at
// program exit.
void ReleaseTables();
