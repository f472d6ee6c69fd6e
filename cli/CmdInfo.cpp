// kelvane-cli info FILE.wav: the file as the program's reader sees it.
#include "audio/WaveReader.h"
#include "cli/Commands.h"
#include "cli/OptionParser.h"
#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Tells only the extensible tag apart and calls everything else PCM, so it is meant for a layout
// that has already passed inspection.
const char* FormatName(const WaveFormat& format) {
    return format.iFormatTag == kWaveFormatExtensible ? "PCM (WAVE_FORMAT_EXTENSIBLE)" : "PCM";
}

constexpr const char* kHelp =
    "Usage: kelvane-cli info FILE.wav\n"
    "Prints the sample rate, channels, bits per sample, frames and duration\n"
    "that kelvane reads from a WAV file; - reads standard input.\n";

// A named file, or "-": all of standard input, inspected in memory.
Result<WaveLayout> Inspect(const std::string& fileName) {
    if (!IsStandardStream(fileName)) {
        return InspectWaveFile(fileName);
    }
    // Both branches give the same Result type, so RunInfo handles a failed file and failed
    // standard input in one place.
    return ParseStandardInput(
        [](WaveSource& source) { return InspectWaveSource(source, kStandardInputName); });
}

} // namespace

int RunInfo(const Args& args) {
    Args files;
    if (const int code = OptionParser("info", kHelp).Parse(args, files); code >= 0) {
        return code;
    }
    // An empty name counts as a missing argument and ends with the usage code 2, not with the
    // failure code 1 of an unreadable file.
    if (files.size() != 1 || files[0].empty()) {
        return UsageError("info", "expects one WAV file");
    }
    const std::string& fileName = files[0];

    const Result<WaveLayout> inspected = Inspect(fileName);
    if (!inspected) {
        PrintError(inspected.error().CliLine());
        return kExitFailure;
    }
    // layout and f refer into inspected, which has to stay alive until the lines are printed.
    const WaveLayout& layout = inspected.value();
    const WaveFormat& f = layout.format;
    const std::int32_t frames = FrameCount(layout);
    char duration[32];
    // 12000 frames at 8000 Hz print as 1.500; integer division would print a whole second.
    std::snprintf(duration, sizeof duration, "%.3f",
                  static_cast<double>(frames) / static_cast<double>(f.iSamplesPerSec));
    // The flush at the end pushes buffered text out now, so that an error such as a full disk
    // shows in the stream state tested below.
    std::cout << "file: " << fileName << '\n'
              << "format: " << FormatName(f) << '\n'
              << "sample rate: " << f.iSamplesPerSec << " Hz\n"
              << "channels: " << f.iChannels << '\n'
              << "bits per sample: " << f.iBitsPerSample << '\n'
              << "frames: " << frames << '\n'
              << "duration: " << duration << " s\n"
              << std::flush;
    // The lines are what info is for: a failed write of them is a failure
    // (errno is the failed write's).
    if (!std::cout) {
        // Saved first because building the message may change errno.
        const int why = errno;
        PrintError(std::string("can not write the information: ") + std::strerror(why));
        return kExitFailure;
    }
    return kExitOk;
}
