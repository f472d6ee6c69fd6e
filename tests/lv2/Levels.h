// Levels of a rendered sound, as a meter shows them: the sample peak, the
// true peak (the peak of the sound between its samples, found by 4x
// oversampling as loudness meters do), and the RMS.
#pragma once

#include <vector>

double PeakOf(const std::vector<float>& v);
double TruePeakOf(const std::vector<float>& v);
double RmsOf(const std::vector<float>& v);
// 20 log10(x); -inf for 0.
double Db(double x);
