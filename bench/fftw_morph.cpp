// The yardstick of bench/morph.sh: the same morph as kelvane-cli morph,
// written plainly on FFTW's real transforms, so that the whole process can
// be timed beside ours. It is what a straightforward implementation costs:
// each file read in one go and kept as 16-bit integers, the mean applied
// where a frame is taken, one array of doubles for the result, no threads,
// no fsync. FFTW is linked here only, never into the program.
//
//   fftw_morph BEARER.wav MODULATION.wav OUTPUT.wav [N1 [N2 [BALANCE [COMPRESSION]]]]
//
// N1 and N2 default to 512, the constant mix values to 3. 16-bit PCM only,
// the first channel of a multi-channel file. Plans are made with
// FFTW_MEASURE; set KELVANE_FFTW_WISDOM to a file to keep them from run to
// run (the script runs once untimed to make it).
//
// The morph, frame k of F = L1 / H - 1, H = N1 / 2, all spectra scaled by
// 2 / sqrt(N) with the DC and Nyquist terms forming bin 0's magnitude:
//   the modulation stretch at u = floor(k (L2 - N2) / F), its mean removed:
//     magnitudes m_j, j < N2 / 2, and their mean M;
//   the bearer frame k H .. k H + N1 - 1: magnitudes a_j, j < H, mean A;
//   the shape c(m_j) = (m_j / M - 1) gamma + 1 placed on the H bins (spread
//   with straight lines between when N2 / 2 < H);
//   new magnitudes ((a_j / A - 1)(1 - gamma) + 1) * shape_j on the bearer's
//   phases; the inverse transform times the periodic Hann window times
//   (1 - beta) A + beta M, overlap-added. A constant frame or stretch counts
//   as silence. beta = (balance - 1) / 4, gamma = (compression - 1) / 2.
// The result is scaled so that its largest magnitude maps to 32768, truncated
// toward zero and clamped to 32767.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

struct Sound {
    std::vector<std::int16_t> file;    // the whole file, read at once
    std::vector<std::int16_t> channel; // the first channel when there are more
    const std::int16_t* samples = nullptr;
    std::int64_t count = 0;
    std::uint32_t rate = 0;
    double shift = 0.0; // minus the mean

    std::int16_t At(std::int64_t i) const { return samples[i]; }
};

std::uint32_t U32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

bool Read(const char* path, Sound& s) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return false;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    const std::size_t bytes = static_cast<std::size_t>(std::max(size, 0L));
    s.file.resize((bytes + 1) / 2);
    auto* const start = reinterpret_cast<std::uint8_t*>(s.file.data());
    const bool ok = size >= 12 && std::fread(start, 1, bytes, f) == bytes;
    std::fclose(f);
    if (!ok || std::memcmp(start, "RIFF", 4) != 0 || std::memcmp(start + 8, "WAVE", 4) != 0) {
        return false;
    }
    const std::uint8_t* end = start + bytes;
    const std::uint8_t* p = start + 12;
    std::uint16_t channels = 0, bits = 0;
    while (p + 8 <= end) {
        const std::uint32_t len = U32(p + 4);
        const std::uint8_t* body = p + 8;
        if (std::memcmp(p, "fmt ", 4) == 0 && len >= 16 && body + 16 <= end) {
            channels = U16(body + 2);
            s.rate = U32(body + 4);
            bits = U16(body + 14);
        } else if (std::memcmp(p, "data", 4) == 0) {
            if (channels == 0 || bits != 16 || (body - start) % 2 != 0) {
                return false;
            }
            const std::int64_t dataBytes = std::min<std::int64_t>(len, end - body);
            s.count = dataBytes / (2 * channels);
            s.samples = reinterpret_cast<const std::int16_t*>(body);
            if (channels > 1) {
                s.channel.resize(static_cast<std::size_t>(s.count));
                for (std::int64_t i = 0; i < s.count; ++i) {
                    s.channel[i] = s.samples[i * channels];
                }
                s.samples = s.channel.data();
                std::vector<std::int16_t>().swap(s.file);
            }
            break;
        }
        p = body + len + (len & 1);
    }
    if (s.count < 2) {
        return false;
    }
    std::int64_t sum = 0;
    for (std::int64_t i = 0; i < s.count; ++i) {
        sum += s.samples[i];
    }
    s.shift = -(static_cast<double>(sum) / static_cast<double>(s.count));
    return true;
}

bool Constant(const Sound& s, std::int64_t from, std::int32_t n) {
    const std::int16_t* x = s.samples + from;
    return std::all_of(x + 1, x + n, [x](std::int16_t v) { return v == x[0]; });
}

// One size's transforms on their own buffers.
struct Transform {
    explicit Transform(int size)
        : n(size), time(fftw_alloc_real(static_cast<std::size_t>(size))),
          spectrum(fftw_alloc_complex(static_cast<std::size_t>(size / 2 + 1))),
          forward(fftw_plan_dft_r2c_1d(size, time, spectrum, FFTW_MEASURE)),
          inverse(fftw_plan_dft_c2r_1d(size, spectrum, time, FFTW_MEASURE)),
          scale(2.0 / std::sqrt(static_cast<double>(size))) {}
    ~Transform() {
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
        fftw_free(spectrum);
        fftw_free(time);
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // Samples from .. from + n - 1 of s, their own mean (ownMean) or the
    // file's removed, transformed. Returns false for a constant stretch.
    bool Load(const Sound& s, std::int64_t from, bool ownMean) {
        if (Constant(s, from, n)) {
            return false;
        }
        const std::int16_t* x = s.samples + from;
        double shift = s.shift;
        if (ownMean) {
            // The file's mean drops out: the stretch less its own mean.
            std::int64_t sum = 0;
            for (int i = 0; i < n; ++i) {
                sum += x[i];
            }
            shift = -(static_cast<double>(sum) / n);
        }
        for (int i = 0; i < n; ++i) {
            time[i] = static_cast<double>(x[i]) + shift;
        }
        fftw_execute(forward);
        return true;
    }
    // The magnitudes of bins j < n / 2 in the scaled spectrum, bin 0 pairing
    // the DC and the Nyquist terms; returns their sum.
    double Magnitudes(double* mag) const {
        const double dc = spectrum[0][0], nyquist = spectrum[n / 2][0];
        mag[0] = std::sqrt(dc * dc + nyquist * nyquist) * scale;
        double sum = mag[0];
        for (int j = 1; j < n / 2; ++j) {
            const double re = spectrum[j][0], im = spectrum[j][1];
            mag[j] = std::sqrt(re * re + im * im) * scale;
            sum += mag[j];
        }
        return sum;
    }

    int n;
    double* time;
    fftw_complex* spectrum;
    fftw_plan forward, inverse;
    double scale;
};

int Fail(const char* what) {
    std::fprintf(stderr, "fftw_morph: %s\n", what);
    return 1;
}

bool Write(const char* path, const std::vector<std::int16_t>& samples, std::uint32_t rate) {
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                          ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0,   0,   0,   0,   0,   0,
                          0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
    const auto put = [&h](int at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b) {
            h[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
        }
    };
    const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * 2);
    put(4, 36 + bytes);
    put(24, rate);
    put(28, rate * 2);
    put(40, bytes);
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
    ok = ok && std::fwrite(samples.data(), 2, samples.size(), f) == samples.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return Fail("usage: fftw_morph BEARER.wav MODULATION.wav OUTPUT.wav [N1 [N2 [BALANCE "
                    "[COMPRESSION]]]]");
    }
    const int n1 = argc > 4 ? std::atoi(argv[4]) : 512;
    const int n2 = argc > 5 ? std::atoi(argv[5]) : 512;
    const double balance = argc > 6 ? std::atof(argv[6]) : 3.0;
    const double compression = argc > 7 ? std::atof(argv[7]) : 3.0;
    if (n1 < 16 || n2 < 16 || n1 > 65536 || n2 > 65536 || (n1 & (n1 - 1)) || (n2 & (n2 - 1))) {
        return Fail("block sizes are powers of two from 16 to 65536");
    }
    Sound bearer, modulation;
    if (!Read(argv[1], bearer) || !Read(argv[2], modulation)) {
        return Fail("cannot read the inputs (16-bit PCM WAV files of 2 or more samples)");
    }
    const char* wisdom = std::getenv("KELVANE_FFTW_WISDOM");
    if (wisdom != nullptr) {
        fftw_import_wisdom_from_filename(wisdom);
    }
    Transform t1(n1), t2(n2);
    if (wisdom != nullptr) {
        fftw_export_wisdom_to_filename(wisdom);
    }

    // The level check: the largest power of any bin of any whole N2-block
    // of the modulation must not be 0.
    double level = 0.0;
    {
        std::vector<double> power(static_cast<std::size_t>(n2 / 2));
        for (std::int64_t b = 0; b + n2 <= modulation.count; b += n2) {
            if (t2.Load(modulation, b, true)) {
                t2.Magnitudes(power.data());
                level = std::max(level, *std::max_element(power.begin(), power.end()));
            }
        }
    }
    if (level == 0.0) {
        return Fail("the modulation seems empty");
    }

    const int h = n1 / 2, h2 = n2 / 2, keep = std::min(h, h2);
    const std::int64_t frames = bearer.count / h - 1;
    const double step =
        frames >= 1 ? static_cast<double>(modulation.count - n2) / static_cast<double>(frames)
                    : 0.0;
    const double beta = (balance - 1.0) * 0.25, gamma = 2.0 * (compression - 1.0) * 0.25;
    std::vector<double> window(static_cast<std::size_t>(n1));
    for (int i = 0; i < n1; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n1);
    }
    std::vector<double> result(static_cast<std::size_t>(bearer.count), 0.0);
    std::vector<double> mag(static_cast<std::size_t>(h2)), shape(static_cast<std::size_t>(h));
    std::vector<double> a(static_cast<std::size_t>(h));
    double meanM = 0.0;
    std::int64_t at = -1;
    for (std::int64_t k = 0; k < frames; ++k) {
        const std::int64_t from = k * h;
        if (!t1.Load(bearer, from, false)) {
            continue; // silent frame
        }
        const auto u = static_cast<std::int64_t>(static_cast<double>(k) * step);
        if (u != at) {
            at = u;
            meanM = 0.0;
            if (t2.Load(modulation, u, true)) {
                meanM = t2.Magnitudes(mag.data()) / h2;
            } else {
                std::fill(mag.begin(), mag.end(), 0.0);
            }
        }
        const double inverseM = meanM != 0.0 ? 1.0 / meanM : 1.0;
        const double shiftM = meanM != 0.0 ? -1.0 : 0.0;
        const auto value = [&](int i) {
            const double m = i < keep ? mag[i] : 0.0;
            return (m * inverseM + shiftM) * gamma + 1.0;
        };
        if (n2 < h) {
            // Spread: every r-th bin, straight lines across the bins between
            // (a shape value of exactly 0 counts as a gap too).
            std::fill(shape.begin(), shape.end(), 0.0);
            const int r = h / n2;
            for (int i = 0; i < n2; ++i) {
                shape[i * r] = value(i);
            }
            int last = -1;
            for (int b = 0; b < h; ++b) {
                if (shape[b] == 0.0) {
                    continue;
                }
                if (last >= 0 && b - last > 1) {
                    const double s = (shape[b] - shape[last]) / (b - last);
                    double v = shape[last];
                    for (int j = last + 1; j < b; ++j) {
                        v += s;
                        shape[j] = v;
                    }
                }
                last = b;
            }
        } else {
            for (int j = 0; j < h; ++j) {
                shape[j] = value(j);
            }
        }

        const double meanA = t1.Magnitudes(a.data()) / h;
        const double inverseA = meanA != 0.0 ? 1.0 / meanA : 1.0;
        const double shiftA = meanA != 0.0 ? -1.0 : 0.0;
        fftw_complex* x = t1.spectrum;
        for (int j = 0; j < h; ++j) {
            const double c = (a[j] * inverseA + shiftA) * (1.0 - gamma) + 1.0;
            const double newMag = c * shape[j];
            // Bins in FFTW's units: newMag / scale.
            if (a[j] == 0.0) {
                // No phase: the new magnitude as a real value.
                x[j][0] = newMag / t1.scale;
                x[j][1] = 0.0;
                if (j == 0) {
                    x[h][0] = 0.0;
                }
                continue;
            }
            const double s = newMag / a[j];
            x[j][0] *= s;
            x[j][1] *= s;
            if (j == 0) {
                x[h][0] *= s;
            }
        }
        x[0][1] = 0.0;
        x[h][1] = 0.0;
        fftw_execute(t1.inverse);
        const double gain = ((1.0 - beta) * meanA + beta * meanM) / n1;
        double* r = result.data() + from;
        for (int i = 0; i < n1; ++i) {
            r[i] += t1.time[i] * window[i] * gain;
        }
    }

    // The peak in eight lanes: one chain of maxima would cost more than the
    // conversion.
    double lanes[8] = {};
    std::size_t i = 0;
    for (; i + 8 <= result.size(); i += 8) {
        for (int l = 0; l < 8; ++l) {
            const double m = std::fabs(result[i + l]);
            lanes[l] = m > lanes[l] ? m : lanes[l];
        }
    }
    for (; i < result.size(); ++i) {
        const double m = std::fabs(result[i]);
        lanes[0] = m > lanes[0] ? m : lanes[0];
    }
    const double peak = *std::max_element(lanes, lanes + 8);
    if (peak == 0.0) {
        return Fail("the morphed sound is silent; nothing written");
    }
    std::vector<std::int16_t> samples(result.size());
    const double scale = 32768.0 / peak;
    for (i = 0; i < result.size(); ++i) {
        const auto v = static_cast<std::int32_t>(result[i] * scale);
        samples[i] = static_cast<std::int16_t>(std::min(v, 32767));
    }
    if (!Write(argv[3], samples, bearer.rate)) {
        return Fail("cannot write the output");
    }
    fftw_cleanup();
    return 0;
}
