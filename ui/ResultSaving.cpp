#include "ui/ResultSaving.h"

#include "audio/SoundSamples.h"
#include "block/ScaledSamples.h"

#include <QFile>
#include <QStringList>

#include <array>

namespace {

struct Choice {
    const char* filter;
    OutputFormat format;
};

// The order here is the order in the dialog. Each text is also the key for the way back, so no two
// may be equal.
const std::array<Choice, 7>& Choices() {
    static const std::array<Choice, 7> choices = {{
        {"WAV 16-bit (*.wav)", {SoundContainer::Wav, SampleEncoding::Pcm16}},
        {"WAV 24-bit (*.wav)", {SoundContainer::Wav, SampleEncoding::Pcm24}},
        {"WAV 32-bit float (*.wav)", {SoundContainer::Wav, SampleEncoding::Float32}},
        {"FLAC 16-bit (*.flac)", {SoundContainer::Flac, SampleEncoding::Pcm16}},
        {"FLAC 24-bit (*.flac)", {SoundContainer::Flac, SampleEncoding::Pcm24}},
        {"AIFF 16-bit (*.aif *.aiff)", {SoundContainer::Aiff, SampleEncoding::Pcm16}},
        {"AIFF 24-bit (*.aif *.aiff)", {SoundContainer::Aiff, SampleEncoding::Pcm24}},
    }};
    return choices;
}

} // namespace

QString ResultSaveFilter() {
    QStringList filters;
    for (const Choice& c : Choices()) {
        filters << c.filter;
    }
    return filters.join(";;");
}

OutputFormat FormatOfFilter(const QString& filter) {
    for (const Choice& c : Choices()) {
        // The whole text must match exactly.
        if (filter == c.filter) {
            return c.format;
        }
    }
    return {};
}

QString FormatName(const OutputFormat& format) {
    for (const Choice& c : Choices()) {
        if (c.format.container == format.container && c.format.encoding == format.encoding) {
            return QString(c.filter).section(" (", 0, 0);
        }
    }
    return QString::fromStdString(format.Describe());
}

QString NameForFormat(const QString& fileName, const OutputFormat& format) {
    // The WAV format needs a real ".wav" ending besides the matching container: "take.mp3" becomes
    // "take.mp3.wav". Other endings are kept and added to, never replaced.
    if (ContainerForName(QFile::encodeName(fileName).toStdString()) == format.container &&
        (format.container != SoundContainer::Wav ||
         fileName.endsWith(".wav", Qt::CaseInsensitive))) {
        return fileName;
    }
    const char* extension = format.container == SoundContainer::Flac   ? ".flac"
                            : format.container == SoundContainer::Aiff ? ".aiff"
                                                                       : ".wav";
    return fileName + extension;
}

Result<void> SaveResult(const QString& fileName, const OutputFormat& format, const Block& left,
                        const Block* right, std::int32_t rate, std::optional<double> given) {
    std::vector<const Block*> channels = {&left};
    if (right != nullptr) {
        channels.push_back(right);
    }
    const double peak = given ? *given : ResultPeak(channels);
    const std::string name = QFile::encodeName(fileName).toStdString();
    if (!(peak > 0.0)) {
        return FileError{"", "the result is silent", name, 0};
    }
    return WriteScaledBlocks(name, format, channels, rate, peak);
}

std::optional<SavedResult> RunSaveCommand(Dialogs& dialogs, FileDialogSettings& settings,
                                          const std::vector<const Block*>& channels, double peak) {
    constexpr char kSilent[] = "Internal error. Repeat Morphing. Report to the author.";
    if (channels.empty() || !(peak > 0.0)) {
        dialogs.ShowMessage(kSilent);
        return std::nullopt;
    }
    const std::optional<FileChoice> chosen = dialogs.SaveFileAs(settings);
    if (!chosen) {
        return std::nullopt;
    }
    const OutputFormat format = FormatOfFilter(chosen->filter);
    settings.selectedFilter = chosen->filter;
    const QString fileName = NameForFormat(chosen->fileName, format);
    const Block& left = *channels.front();
    const Block* right = channels.size() > 1 ? channels[1] : nullptr;
    const Result<void> written = SaveResult(fileName, format, left, right, SoundRate(left), peak);
    if (!written) {
        ShowFileError(dialogs, written.error());
        return std::nullopt;
    }
    return SavedResult{fileName, FormatName(format)};
}
