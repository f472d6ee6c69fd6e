// kelvane-cli info FILE: the file as the program's readers see it.
#include "audio/SoundLoader.h"
#include "cli/Commands.h"
#include "cli/OptionParser.h"
#include "cli/StandardStreams.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr const char* kHelp =
    "Usage: kelvane-cli info FILE\n"
    "Prints the container, encoding, sample rate, channels, bits per sample,\n"
    "frames and duration that kelvane reads from a sound file; - reads\n"
    "standard input. A file that kelvane cannot load is refused with the\n"
    "reason convert and morph give.\n";

// A named file, or "-": all of standard input, inspected in memory.
Result<SoundInfo> Inspect(const std::string& fileName, std::string& notice) {
    if (!IsStandardStream(fileName)) {
        return InspectSound(fileName, &notice);
    }
    return ParseStandardInput([&notice](WaveSource& source) {
        return InspectSoundFrom(source, kStandardInputName, &notice);
    });
}

} // namespace

int RunInfo(const Args& args) {
    Args files;
    if (const int code = OptionParser("info", kHelp).Parse(args, files); code >= 0) {
        return code;
    }
    if (files.size() != 1 || files[0].empty()) {
        return UsageError("info", "expects one sound file");
    }
    const std::string& fileName = files[0];

    std::string notice;
    const Result<SoundInfo> inspected = Inspect(fileName, notice);
    if (!inspected) {
        PrintError(inspected.error().CliLine());
        return kExitFailure;
    }
    // The note a load gives, as convert and morph print it.
    if (!notice.empty()) {
        PrintError("note: " + notice);
    }
    const SoundInfo& info = inspected.value();
    std::string frames = "unknown (the file's end is missing)";
    std::string duration = "unknown";
    if (info.frames >= 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.3f s",
                      static_cast<double>(info.frames) / static_cast<double>(info.sampleRate));
        frames = std::to_string(info.frames);
        duration = text;
    }
    std::cout << "file: " << fileName << '\n'
              << "container: " << info.container << '\n'
              << "encoding: " << info.encoding << '\n'
              << "sample rate: " << info.sampleRate << " Hz\n"
              << "channels: " << info.channels << '\n'
              << "bits per sample: "
              << (info.bits > 0 ? std::to_string(info.bits) : std::string("none (lossy)")) << '\n'
              << "frames: " << frames << '\n'
              << "duration: " << duration << '\n'
              << std::flush;
    // The lines are what info is for: a failed write of them is a failure
    // (errno is the failed write's).
    if (!std::cout) {
        const int why = errno;
        PrintError(std::string("can not write the information: ") + std::strerror(why));
        return kExitFailure;
    }
    return kExitOk;
}
