#include "audio/SoundRequest.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

std::int32_t DecideChannel(std::int32_t channels, const std::string& fileName,
                           std::int32_t& channel, const ChannelQuestion& question) {
    std::int32_t unremembered = 0;
    std::int32_t& remembered = question.remembered != nullptr ? *question.remembered : unremembered;
    if (channel >= 0) {
        remembered = channel;
        return remembered;
    }
    if (channels == 2 && question.chooseChannel) {
        question.chooseChannel(fileName, &remembered);
    } else {
        remembered = 0;
    }
    channel = remembered;
    return remembered;
}

// "Can not load " + name; nothing to show for a source without a name.
FileError CanNotLoad(const std::string& fileName, std::string detail, int osError) {
    FileError error;
    error.text = fileName.empty() ? std::string() : kCanNotLoadText + fileName;
    error.detail = std::move(detail);
    error.fileName = fileName;
    error.osError = osError;
    return error;
}

FileError SystemCanNotLoad(const std::string& fileName, int osError) {
    FileError error = SystemError("", fileName, osError);
    return CanNotLoad(fileName, error.detail, osError);
}

FileError Unsupported(const std::string& fileName, std::string detail) {
    return FileError{kUnsupportedFormatText, std::move(detail), fileName, 0};
}

FileError OpenRefusal(const std::string& fileName, const FileWaveSource& source) {
    if (const std::string kind = source.NotRegular(); !kind.empty()) {
        return CanNotLoad(fileName, "not a regular file (" + kind + ")", ENODEV);
    }
    return SystemCanNotLoad(fileName, source.Error());
}

namespace {

// "2.4 billion", "3.5 million", or the number itself below a million.
std::string RoundedCount(std::int64_t n) {
    const auto scaled = [n](double unit, const char* name) {
        char text[48];
        std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(n) / unit, name);
        return std::string(text);
    };
    // Bounds below the units, so that 999 999 999 is "1.0 billion".
    return n >= 999'950'000 ? scaled(1e9, "billion")
           : n >= 999'950   ? scaled(1e6, "million")
                            : std::to_string(n);
}

} // namespace

std::string SecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, seconds < 0.1 ? "%.3f s" : "%.1f s", seconds);
    return text;
}

std::string PartLoadedNote(const std::string& fileName, bool damaged, double loadedSeconds,
                           double declaredSeconds) {
    const std::string loaded = SecondsText(loadedSeconds);
    return fileName + (damaged ? " is damaged after " : " is cut short after ") + loaded +
           ": the " + loaded + " were loaded, of the " + SecondsText(declaredSeconds) +
           " it declares";
}

std::string DurationText(double seconds) {
    if (!(seconds >= 59.95)) {
        return SecondsText(seconds);
    }
    char text[64];
    const auto whole = static_cast<std::int64_t>(std::llround(seconds));
    const std::int64_t h = whole / 3600;
    const std::int64_t min = whole / 60 % 60;
    const std::int64_t s = whole % 60;
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld h %02lld min %02lld s", static_cast<long long>(h),
                      static_cast<long long>(min), static_cast<long long>(s));
    } else {
        std::snprintf(text, sizeof text, "%lld min %02lld s", static_cast<long long>(min),
                      static_cast<long long>(s));
    }
    return text;
}

FileError TooLong(const std::string& fileName, std::int64_t frames, std::int64_t maxFrames,
                  std::int32_t sampleRate, bool moreThan) {
    const std::string more = moreThan ? "more than " : "";
    std::string detail = more + std::to_string(frames) + " frames";
    if (sampleRate > 0) {
        detail += ", " + more + DurationText(static_cast<double>(frames) / sampleRate) + " at " +
                  std::to_string(sampleRate) + " Hz";
    }
    return FileError{fileName + " holds " + more + RoundedCount(frames) +
                         " frames; Kelvane takes at most " + std::to_string(maxFrames) + " frames",
                     std::move(detail), fileName, 0};
}
