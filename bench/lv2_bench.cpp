// The plugin's cost in real time: kelvane.so loaded through lv2_descriptor
// as a host loads it, the stereo plugin fed 48 kHz stereo in host buffers,
// and the CPU time of run() per second of sound, as a share of one core;
// beside it the offline engine (Morph, one thread) on the same channels, as
// a cost per frame, and the longest single run() against the buffer's
// period.
//
//   bench_lv2 PLUGIN.so BEARER.wav MODULATION.wav [seconds] [host buffer]
//
// The sounds are repeated to the length asked (60 s by default); the right
// channel is the left one a second later.
#include "audio/SoundBlock.h"
#include "lv2/Ports.h"
#include "morph/Morph.h"

#include <lv2/core/lv2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using namespace kelvane_lv2;

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

std::vector<float> Repeated(const Block& b, std::size_t length, std::size_t offset) {
    std::vector<float> v(length);
    const auto n = static_cast<std::size_t>(b.GetSize());
    for (std::size_t i = 0; i < length; ++i) {
        v[i] = static_cast<float>(b.Data()[(i + offset) % n] / 32768.0);
    }
    return v;
}

struct Run {
    double cpu = 0.0;     // seconds of thread CPU time in run()
    double longest = 0.0; // seconds, the longest single run()
};

Run RunPlugin(const LV2_Descriptor* d, const std::vector<std::vector<float>>& bearer,
              const std::vector<std::vector<float>>& modulation, std::int32_t n,
              std::uint32_t buffer) {
    LV2_Handle h = d->instantiate(d, 48000.0, "", nullptr);
    if (h == nullptr) {
        std::fprintf(stderr, "bench_lv2: instantiate failed\n");
        std::exit(1);
    }
    float controls[kControlCount];
    for (std::uint32_t c = 0; c < kControlCount; ++c) {
        controls[c] = kRanges[c].fallback;
        d->connect_port(h, ControlPort(kStereo, static_cast<Control>(c)), &controls[c]);
    }
    controls[kBearerBlock] = static_cast<float>(n);
    controls[kModulationBlock] = static_cast<float>(n);
    d->activate(h);
    const std::size_t length = bearer[0].size();
    std::vector<std::vector<float>> out(2, std::vector<float>(length));
    Run r;
    for (std::size_t offset = 0; offset < length; offset += buffer) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::size_t>(buffer, length - offset));
        for (int c = 0; c < 2; ++c) {
            const auto i = static_cast<std::size_t>(c);
            d->connect_port(h, BearerPort(kStereo, c),
                            const_cast<float*>(bearer[i].data() + offset));
            d->connect_port(h, SidechainPort(kStereo, c),
                            const_cast<float*>(modulation[i].data() + offset));
            d->connect_port(h, OutputPort(kStereo, c), out[i].data() + offset);
        }
        const double t0 = ThreadSeconds();
        d->run(h, count);
        const double t = ThreadSeconds() - t0;
        r.cpu += t;
        r.longest = std::max(r.longest, t);
    }
    d->cleanup(h);
    return r;
}

// Seconds per frame of the offline morph on one channel, one thread, the
// modulation read in step (L + H samples), best of three.
double OfflinePerFrame(const std::vector<float>& bearer, const std::vector<float>& modulation,
                       std::int32_t n) {
    const std::int32_t h = n / 2;
    const auto length = static_cast<std::int32_t>(bearer.size()) / h * h;
    Block b(length), m(length + h);
    std::copy(bearer.begin(), bearer.begin() + length, b.Data());
    std::copy(modulation.begin(), modulation.begin() + length, m.Data());
    Block mix(kMixSize);
    mix.Fill(3.0);
    MorphSettings settings;
    settings.bearerBlock = n;
    settings.modulationBlock = n;
    settings.threads = 1;
    double best = 1e300;
    for (int r = 0; r < 3; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        Morph(b, m, mix, mix, settings);
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best / (length / h - 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: bench_lv2 PLUGIN.so BEARER.wav MODULATION.wav [seconds] [buffer]\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    const auto entry =
        library ? reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"))
                : nullptr;
    const LV2_Descriptor* stereo = entry ? entry(1) : nullptr;
    if (stereo == nullptr || std::string(stereo->URI) != kStereoUri) {
        std::fprintf(stderr, "bench_lv2: no stereo plugin in %s\n", argv[1]);
        return 1;
    }
    std::int32_t rate = 0;
    const auto bearerSound = ReadSoundBlock(argv[2], rate);
    const auto modulationSound = ReadSoundBlock(argv[3], rate);
    if (!bearerSound || !modulationSound) {
        std::fprintf(stderr, "bench_lv2: cannot read the sounds\n");
        return 1;
    }
    const double seconds = argc > 4 ? std::atof(argv[4]) : 60.0;
    const auto buffer = static_cast<std::uint32_t>(argc > 5 ? std::atoi(argv[5]) : 256);
    const auto length = static_cast<std::size_t>(seconds * 48000.0);
    const std::vector<std::vector<float>> bearer = {Repeated(*bearerSound, length, 0),
                                                    Repeated(*bearerSound, length, 48000)};
    const std::vector<std::vector<float>> modulation = {Repeated(*modulationSound, length, 0),
                                                        Repeated(*modulationSound, length, 48000)};

    std::printf("48 kHz stereo, %.0f s, host buffer %u (%.2f ms)\n\n", seconds, buffer,
                buffer / 48.0);
    std::printf("| N1 = N2 | run() CPU per s | share of one core | longest run() | "
                "plugin per frame | offline per frame | ratio |\n");
    std::printf("|---------|-----------------|-------------------|---------------|"
                "------------------|-------------------|-------|\n");
    for (const std::int32_t n : {1024, 64}) {
        const Run r = RunPlugin(stereo, bearer, modulation, n, buffer);
        const double frames = 2.0 * static_cast<double>(length) / (n / 2);
        const double live = r.cpu / frames;
        const double offline = 0.5 * (OfflinePerFrame(bearer[0], modulation[0], n) +
                                      OfflinePerFrame(bearer[1], modulation[1], n));
        std::printf("| %7d | %12.2f ms | %16.3f %% | %10.1f us | %13.2f us | %14.2f us | %5.2f |\n",
                    n, 1e3 * r.cpu / seconds, 100.0 * r.cpu / seconds, 1e6 * r.longest, 1e6 * live,
                    1e6 * offline, live / offline);
    }
    return 0;
}
