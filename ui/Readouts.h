// Readouts: what the status bar says about the place under the pointer.
//
// The time at a fraction of a sound's length, in the time scale's form
// (m:ss.sss from a minute on); on a waveform the peak level of the elements
// under the pointer's column in dBFS (full scale: 32768, the 16-bit
// samples' limit); on a spectrogram the frequency of the row and the level
// of that frequency in dBFS, from one Hann-windowed frame of the picture's
// block size around that time; on a curve its value. Pure functions of
// their arguments; UI thread (they return QString).
#pragma once

#include <QString>

#include <cstdint>

class Block;
class MinMaxPyramid;

// seconds in the scale's form; total: the whole sound's length.
QString TimeReadout(double seconds, double total);
// The peak of the elements at fractions first ... last of block, in dBFS;
// minus infinity for silence.
double PeakDbfs(const Block& block, const MinMaxPyramid* pyramid, double first, double last);
// The level of hz at fraction of block, in dBFS, from a frame of blockSize.
double SpectrumDbfs(const Block& block, double fraction, double hz, std::int32_t blockSize);
// "-12.5 dBFS"; "-inf dBFS" for silence.
QString LevelText(double dbfs, const char* unit = "dBFS");
