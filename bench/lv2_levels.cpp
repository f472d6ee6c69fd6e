// The plugin's output level over a table of settings: a bearer and a
// modulation (mono, of one rate) rendered through the mono plugin, loaded as
// a host loads it, at Compression 1 to 5 and Balance 1, 3 and 5, once with
// Auto Level and the ceiling off (the morph's own level) and once at the
// plugin's defaults; for each the sample peak, the true peak (4x
// oversampled) and the RMS, beside the bearer's.
//
//   bench_lv2_levels PLUGIN.so BEARER.wav MODULATION.wav [host buffer]
#include "audio/WaveReader.h"
#include "lv2/Ports.h"
#include "tests/lv2/Levels.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using namespace kelvane_lv2;

std::vector<float> Samples(const char* file, std::int32_t& rate) {
    Result<WaveSamples> read = ReadWaveFile(file, 0);
    if (!read) {
        std::fprintf(stderr, "bench_lv2_levels: cannot read %s\n", file);
        std::exit(1);
    }
    rate = read.value().sampleRate;
    std::vector<float> v;
    for (const std::int16_t s : read.value().samples) {
        v.push_back(static_cast<float>(s / 32768.0));
    }
    return v;
}

// The bearer's length of output, the plugin's delay taken off.
std::vector<float> Render(const LV2_Descriptor* d, double rate, const std::vector<float>& bearer,
                          const std::vector<float>& modulation, float balance, float compression,
                          bool plain, std::uint32_t buffer) {
    LV2_Handle h = d->instantiate(d, rate, "", nullptr);
    if (h == nullptr) {
        std::fprintf(stderr, "bench_lv2_levels: instantiate failed\n");
        std::exit(1);
    }
    float controls[kControlCount];
    for (std::uint32_t c = 0; c < kControlCount; ++c) {
        controls[c] = kRanges[c].fallback;
        d->connect_port(h, ControlPort(kMono, static_cast<Control>(c)), &controls[c]);
    }
    controls[kBalance] = balance;
    controls[kCompression] = compression;
    if (plain) {
        controls[kAutoLevel] = 0.0f;
        controls[kLimiter] = 0.0f;
    }
    d->activate(h);
    const std::size_t latency = 1023, length = bearer.size() + latency;
    std::vector<float> b(bearer), m(modulation), out(length);
    b.resize(length);
    m.resize(length);
    for (std::size_t offset = 0; offset < length; offset += buffer) {
        d->connect_port(h, BearerPort(kMono, 0), b.data() + offset);
        d->connect_port(h, SidechainPort(kMono, 0), m.data() + offset);
        d->connect_port(h, OutputPort(kMono, 0), out.data() + offset);
        d->run(h, static_cast<std::uint32_t>(std::min<std::size_t>(buffer, length - offset)));
    }
    d->cleanup(h);
    return std::vector<float>(out.begin() + static_cast<std::ptrdiff_t>(latency), out.end());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: bench_lv2_levels PLUGIN.so BEARER.wav MODULATION.wav [buffer]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        library ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"))
                : nullptr;
    const LV2_Descriptor* mono = entry ? entry(0) : nullptr;
    if (mono == nullptr || std::string(mono->URI) != kMonoUri) {
        std::fprintf(stderr, "bench_lv2_levels: no mono plugin in %s\n", argv[1]);
        return 1;
    }
    std::int32_t rate = 0, modulationRate = 0;
    const std::vector<float> bearer = Samples(argv[2], rate);
    const std::vector<float> modulation = Samples(argv[3], modulationRate);
    const auto buffer = static_cast<std::uint32_t>(argc > 4 ? std::atoi(argv[4]) : 256);

    std::printf("bearer: peak %.1f dBFS, true peak %.1f dBFS, RMS %.1f dBFS; %d Hz, host buffer "
                "%u\n\n",
                Db(PeakOf(bearer)), Db(TruePeakOf(bearer)), Db(RmsOf(bearer)), rate, buffer);
    std::printf("| Compression | Balance | off: peak | true peak | RMS | defaults: peak | true "
                "peak | RMS | RMS - bearer's |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    for (const float compression : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        for (const float balance : {1.0f, 3.0f, 5.0f}) {
            const std::vector<float> off =
                Render(mono, rate, bearer, modulation, balance, compression, true, buffer);
            const std::vector<float> on =
                Render(mono, rate, bearer, modulation, balance, compression, false, buffer);
            std::printf("| %.0f | %.0f | %+.1f | %+.1f | %+.1f | %+.1f | %+.1f | %+.1f | %+.1f |\n",
                        compression, balance, Db(PeakOf(off)), Db(TruePeakOf(off)), Db(RmsOf(off)),
                        Db(PeakOf(on)), Db(TruePeakOf(on)), Db(RmsOf(on)),
                        Db(RmsOf(on)) - Db(RmsOf(bearer)));
        }
    }
    return 0;
}
