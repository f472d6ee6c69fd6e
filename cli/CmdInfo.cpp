// kelvane-cli info FILE.wav: the file as the program's reader sees it.
#include "audio/WaveReader.h"
#include "cli/CliWaveUser.h"
#include "cli/Commands.h"
#include "cli/Explain.h"

#include <cstdio>
#include <iostream>

namespace {

const char* FormatName(const WaveFormat& format) {
    return format.iFormatTag == kWaveFormatExtensible ? "PCM (WAVE_FORMAT_EXTENSIBLE)" : "PCM";
}

} // namespace

int RunInfo(const Args& args) {
    std::string fileName;
    bool optionsEnded = false;
    for (const std::string& a : args) {
        if (!optionsEnded && a == "--help") {
            std::cout << "Usage: kelvane-cli info FILE.wav\n"
                         "Prints the sample rate, channels, bits per sample, frames and duration\n"
                         "that kelvane reads from a WAV file.\n";
            return kExitOk;
        }
        if (!optionsEnded && a == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && a.size() > 1 && a[0] == '-') {
            return UsageError("info", "unknown option '" + a + "'");
        } else if (!fileName.empty()) {
            return UsageError("info", "expects one WAV file");
        } else {
            fileName = a;
        }
    }
    if (fileName.empty()) {
        return UsageError("info", "expects one WAV file");
    }

    CliWaveUser user;
    ScopedWaveUser installed(user);
    WaveLayout layout;
    if (!InspectWave(fileName, layout)) {
        ExplainRefusal(fileName);
        return kExitFailure;
    }
    const WaveFormat& f = layout.format;
    const std::int32_t frames = FrameCount(layout);
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f",
                  static_cast<double>(frames) / static_cast<double>(f.iSamplesPerSec));
    std::cout << "file: " << fileName << '\n'
              << "format: " << FormatName(f) << '\n'
              << "sample rate: " << f.iSamplesPerSec << " Hz\n"
              << "channels: " << f.iChannels << '\n'
              << "bits per sample: " << f.iBitsPerSample << '\n'
              << "frames: " << frames << '\n'
              << "duration: " << duration << " s\n";
    return kExitOk;
}
