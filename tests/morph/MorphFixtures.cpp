#include "tests/morph/MorphFixtures.h"

#include "fft/BLOFFT.h"
#include "morph/Morph.h"
#include "morph/Placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

Block ChordSound(std::int32_t length, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    Block b(length);
    const double rate = 44100.0;
    const double roots[] = {110.0, 138.6, 164.8, 220.0};
    for (std::int32_t i = 0; i < length; ++i) {
        const double t = i / rate;
        double v = 0.0;
        for (double f : roots) {
            for (int harmonic = 1; harmonic <= 6; ++harmonic) {
                v += std::sin(2.0 * std::numbers::pi * f * harmonic * t) / harmonic;
            }
        }
        // The swell moves between 0.2 and 1.0, so the level never drops to silence.
        const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 0.7 * t);
        b.At(i) = std::round(2500.0 * swell * v + 30.0 * noise(rng));
    }
    b.RemoveMean();
    b.Delta() = 1.0 / rate;
    return b;
}

Block VoiceLikeSound(std::int32_t length, bool gaps, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 1.0);
    Block b(length);
    // White noise through a resonator whose centre glides: a moving formant.
    double y1 = 0.0, y2 = 0.0;
    for (std::int32_t i = 0; i < length; ++i) {
        const double x = static_cast<double>(i) / length;
        // A fraction of the Nyquist frequency that glides between 0.05 and 0.35, three times over
        // the sound whatever its length.
        const double centre = 0.05 + 0.3 * (0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 3 * x));
        const double r = 0.97;
        const double a1 = 2.0 * r * std::cos(std::numbers::pi * centre);
        // A two-pole resonator with its poles at radius r; r must stay below 1 or the output grows
        // without bound.
        const double y = noise(rng) + a1 * y1 - r * r * y2;
        y2 = y1;
        y1 = y;
        b.At(i) = std::round(300.0 * y);
    }
    if (gaps) {
        // Digital silence over a fifth of the sound, then a constant offset,
        // as recorded silence with a DC bias gives it.
        std::fill(b.Data() + length / 5, b.Data() + 2 * length / 5, 0.0);
        // With 40000 samples the zeros cover 8000 to 15999 and the offset 24000 to 31999;
        // MorphTest relies on these positions.
        std::fill(b.Data() + 3 * length / 5, b.Data() + 4 * length / 5, 17.0);
    }
    b.Delta() = 1.0 / 44100.0;
    return b;
}

Block FormantSound(std::int32_t length, double rate) {
    // Every harmonic below 4 kHz, at the height of the two resonances
    // there, each with a phase of its own so that the waveform stays tame.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    const double f0 = 100.0;
    Block b(length);
    for (int k = 1; k * f0 < 4000.0; ++k) {
        const double f = k * f0;
        double height = 0.02;
        for (const double formant : kFormants) {
            const double width = 0.06 * formant;
            height += 1.0 / std::sqrt(1.0 + std::pow((f - formant) / width, 2.0));
        }
        const double w = 2.0 * std::numbers::pi * f / rate, p = phase(rng);
        for (std::int32_t i = 0; i < length; ++i) {
            b.At(i) += 3000.0 * height * std::sin(w * i + p);
        }
    }
    b.RemoveMean();
    b.Delta() = 1.0 / rate;
    return b;
}

Block NoiseSound(std::int32_t length, double rate, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 3000.0);
    Block b(length);
    for (std::int32_t i = 0; i < length; ++i) {
        b.At(i) = noise(rng);
    }
    b.RemoveMean();
    b.Delta() = 1.0 / rate;
    return b;
}

std::vector<double> SpectrumPeaks(const Block& sound, double rate, int count) {
    // The mean power of Hann-windowed segments of about 0.1 s.
    std::int32_t n = 16;
    while (n < 0.1 * rate) {
        n *= 2;
    }
    const std::int32_t h = n / 2;
    std::vector<double> power(static_cast<std::size_t>(h), 0.0);
    Block segment(n);
    for (std::int32_t start = 0; start + n <= sound.GetSize(); start += h) {
        segment.CopyRange(sound, start, start + n - 1, 0);
        segment.Domain() = dmTime;
        for (std::int32_t i = 0; i < n; ++i) {
            segment.At(i) *= 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
        }
        ForwardFFT(segment);
        for (std::int32_t k = 1; k < h; ++k) {
            power[static_cast<std::size_t>(k)] +=
                segment.At(k) * segment.At(k) + segment.At(h + k) * segment.At(h + k);
        }
    }
    // Smoothed over 300 Hz; the local maxima below 4 kHz, highest first.
    const double binHz = rate / n;
    const auto reach = static_cast<std::int32_t>(150.0 / binHz);
    const auto top = std::min(h - 1, static_cast<std::int32_t>(4000.0 / binHz));
    std::vector<double> smooth(static_cast<std::size_t>(h), 0.0);
    for (std::int32_t k = 1; k <= top; ++k) {
        double sum = 0.0;
        std::int32_t used = 0;
        for (std::int32_t i = std::max(1, k - reach); i <= std::min(h - 1, k + reach); ++i) {
            sum += power[static_cast<std::size_t>(i)];
            ++used;
        }
        smooth[static_cast<std::size_t>(k)] = sum / used;
    }
    std::vector<std::pair<double, double>> peaks; // (power, Hz)
    for (std::int32_t k = 2; k < top; ++k) {
        const double v = smooth[static_cast<std::size_t>(k)];
        if (v > smooth[static_cast<std::size_t>(k) - 1] &&
            v >= smooth[static_cast<std::size_t>(k) + 1]) {
            peaks.emplace_back(v, k * binHz);
        }
    }
    // A peak within 400 Hz of a higher one is a ripple on its slope.
    std::sort(peaks.rbegin(), peaks.rend());
    std::vector<double> found;
    for (std::size_t i = 0; i < peaks.size() && found.size() < static_cast<std::size_t>(count);
         ++i) {
        const double f = peaks[i].second;
        if (std::none_of(found.begin(), found.end(),
                         [f](double higher) { return std::fabs(f - higher) < 400.0; })) {
            found.push_back(f);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

Block MixCurve(const std::function<double(double)>& value) {
    Block b(kMixSize);
    for (std::int32_t i = 0; i < kMixSize; ++i) {
        // Dividing by kMixSize - 1 makes the last element exactly value(1).
        b.At(i) = value(static_cast<double>(i) / (kMixSize - 1));
    }
    return b;
}

Block ConstantMix(double value) {
    return MixCurve([value](double) { return value; });
}

std::unique_ptr<Block> ReferenceMorph(const Block& bearer, const Block& modulation,
                                      const Block& balance, const Block& compression,
                                      std::int32_t n1, std::int32_t n2, double binsPerBin) {
    const std::int32_t l1 = bearer.GetSize();
    const std::int32_t l2 = modulation.GetSize();
    const std::int32_t h = n1 / 2;
    const std::int32_t f = l1 / h - 1;
    Block window(n1);
    MakeHannWindow(window);
    Block frameA(n1), frameB(n1), modFrame(n2), placed(h), magnitude(h), phase(h);
    auto result = std::make_unique<Block>(l1);
    double step = 0.0;
    if (f >= 1) {
        step = static_cast<double>(l2 - n2) / f;
    }
    std::int32_t position = 0;
    for (std::int32_t k = 0; k <= f; ++k) {
        Block& current = k % 2 == 1 ? frameA : frameB;
        Block& previous = k % 2 == 1 ? frameB : frameA;
        if (k < f) {
            current.CopyRange(bearer, k * h, k * h + n1 - 1, 0);
        }
        const Extremes ex = current.FindExtremes();
        if (k == f || ex.dMin == ex.dMax) {
            // The one addition to the steps: a bearer frame without variation
            // stays silent (so does the pass after the last frame).
            current.Fill(0.0);
        } else {
            const auto u = static_cast<std::int32_t>(k * step);
            modFrame.CopyRange(modulation, u, u + n2 - 1, 0);
            modFrame.Domain() = dmTime;
            Analyze(modFrame.RemoveMean(), false, false).Sqrt();
            const auto v = static_cast<std::int32_t>(static_cast<std::int64_t>(k) * kMixSize / f);
            const double beta = MixWeight(balance.At(v));
            const double gamma = 2.0 * MixWeight(compression.At(v));
            if (binsPerBin > 0.0) {
                // The magnitudes at the bearer bins' frequencies, then the
                // same reshaping with the stretch's own mean.
                PlaceByFrequency(modFrame.Data(), n2 / 2, binsPerBin, placed.Data(), h);
            }
            const double mM = ScaleContrast(modFrame, gamma);
            if (binsPerBin > 0.0) {
                if (mM != 0.0) {
                    placed *= 1.0 / mM;
                    placed += -1.0;
                }
                placed *= gamma;
                placed += 1.0;
            } else {
                placed.Fill(0.0);
                PlaceSpectrum(modFrame, placed);
            }
            ForwardFFT(current).ToPolar(magnitude, phase);
            const double mX = ScaleContrast(magnitude, 1.0 - gamma);
            magnitude *= placed;
            current.FromPolar(magnitude, phase);
            InverseFFT(current) *= window;
            current *= (1.0 - beta) * mX + beta * mM;
        }
        for (std::int32_t i = 0; i < h; ++i) {
            result->At(position++) = current.At(i) + previous.At(i + h);
        }
    }
    result->Delta() = bearer.Delta();
    return result;
}

double MaxDifference(const Block& a, const Block& b) {
    double d = 0.0;
    for (std::int32_t i = 0; i < a.GetSize(); ++i) {
        d = std::max(d, std::fabs(a.At(i) - b.At(i)));
    }
    return d;
}

double Peak(const Block& b) {
    double p = 0.0;
    for (std::int32_t i = 0; i < b.GetSize(); ++i) {
        p = std::max(p, std::fabs(b.At(i)));
    }
    return p;
}
