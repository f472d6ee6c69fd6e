/*
 * Turns the --bits text into an encoding, joins it with the container the file name implies, and
 * sends finished sound to a file or to standard output. Declare comes first, then Parse on the
 * same parser sets encoding, and only after that does For give the chosen format. Callers must
 * look at For's problem before they write with the format.
 */
#include "cli/OutputOption.h"

#include "cli/StandardStreams.h"

#include <unistd.h>

void BitsChoice::Declare(OptionParser& parser) {
    // The handler holds this, so the BitsChoice must stay in place until parsing is over. A
    // missing value equals none of the three texts and is refused without the "not '...'" part.
    parser.Value("--bits", [this](const std::optional<std::string>& value) -> std::string {
        if (value == "16" || value == "24" || value == "32f") {
            encoding = *value == "16"   ? SampleEncoding::Pcm16
                       : *value == "24" ? SampleEncoding::Pcm24
                                        : SampleEncoding::Float32;
            return {};
        }
        return "--bits must be 16, 24 or 32f" + (value ? ", not '" + *value + "'" : "");
    });
}

// A format is returned even when problem is filled; problem is emptied when nothing is wrong.
OutputFormat BitsChoice::For(const std::string& fileName, std::string& problem) const {
    const OutputFormat format{ContainerForName(fileName), encoding};
    problem = format.Refusal();
    if (!problem.empty()) {
        problem = fileName + ": " + problem + "; use --bits 16 or 24";
    } else if (IsStandardStream(fileName) && encoding != SampleEncoding::Pcm16) {
        problem = "standard output takes 16-bit WAV only; name a file for --bits 24 or 32f";
    }
    return format;
}

Result<void> WriteSoundOutput(const std::string& fileName, const OutputFormat& format,
                              const SoundOutput& output) {
    if (IsStandardStream(fileName)) {
        return WriteSoundStream(STDOUT_FILENO, kStandardOutputName, format, output);
    }
    return WriteSoundFile(fileName, format, output);
}

std::string WrittenText(const OutputFormat& format, std::int32_t channels) {
    const std::string bits = format.encoding == SampleEncoding::Pcm16   ? "16-bit"
                             : format.encoding == SampleEncoding::Pcm24 ? "24-bit"
                                                                        : "32-bit float";
    // Six channels give "6-channel".
    const std::string layout = channels == 1   ? "mono"
                               : channels == 2 ? "stereo"
                                               : std::to_string(channels) + "-channel";
    const std::string container = format.container == SoundContainer::Flac   ? " FLAC"
                                  : format.container == SoundContainer::Aiff ? " AIFF"
                                                                             : "";
    return bits + " " + layout + container;
}
