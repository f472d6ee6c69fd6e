// SoundRequest: what a load of a sound file is asked for, and the rules
// that every format's reader applies to it: which channel is read, and the
// texts of the refusals the readers share ("Can not load x.wav").
//
// The channel: a request names one (channel >= 0) or leaves it to be
// decided (-1). Deciding may ask the user, through the ChannelQuestion the
// front end puts into the request: the window its channel chooser,
// kelvane-cli its --channel options, tests a script. There is no listener
// for the whole process: a request without a question asks nobody, so
// that a two-channel file gives its first channel and a file with more
// channels is refused ("choose a channel").
//
// Plain values. A question's functions are called on the thread that loads,
// during the load; whatever they refer to must outlive it.
#pragma once

#include "audio/WaveSource.h"
#include "system/FileError.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>

struct ChannelQuestion {
    // Answers of chooseAmong that are no channel.
    static constexpr std::int32_t kNotAsked = -1;  // this front end cannot ask
    static constexpr std::int32_t kCancelled = -2; // the user chose none

    // The channel that the front end remembers between loads (0 left or
    // first, 1 right): the two-channel question opens with it, a
    // two-channel file that keeps both channels unasked uses it for a mono
    // morph, and every decision is stored in it. Null: nothing is
    // remembered, and 0 stands in for it.
    std::int32_t* remembered = nullptr;
    // Asks which channel of a two-channel file to use: *pChannel holds the
    // remembered channel; store 0 or 1, or leave it as it is (a dialog
    // closed without a choice). Empty: nobody is asked, and channel 0 is
    // read.
    std::function<void(const std::string& fileName, std::int32_t* pChannel)> chooseChannel = {};
    // A channel named before the read (0 first), used for every file with
    // more than two channels without a question: kelvane-cli's
    // "--channel 3".
    std::optional<std::int32_t> named = std::nullopt;
    // Asks which channel of a file with more than two channels to use; kind
    // says what the file is ("12-channel 32-bit float WAV"). Returns the
    // channel (0 first, below channels), kCancelled or kNotAsked. A file
    // that gets no channel is not loaded. Empty: kNotAsked.
    std::function<std::int32_t(const std::string& fileName, const std::string& kind,
                               std::int32_t channels)>
        chooseAmong = {};
};

struct SoundRequest {
    std::int32_t channel = -1; // -1: decided (SoundLoader.h); >= 0: this channel of the file
    // A two-channel file keeps both channels, unasked; the one for a mono
    // use (LoadedSound::picked) is then the channel named, or with
    // askWithBoth the channel question's answer, else the remembered one.
    bool bothOfStereo = false;
    bool askWithBoth = false;
    // Longer sounds are refused; the fuzz targets ask for less.
    std::int64_t maxFrames = std::numeric_limits<std::int32_t>::max();
    // 8- and 16-bit WAV through libsndfile too, to compare the readers.
    bool libsndfileOnly = false;
    // Threads that convert an 8- or 16-bit WAV file and sum the samples for
    // their means (0: one per CPU); the sound is the same for any count.
    int threads = 1;
    // Who is asked when the channel is to be decided; nobody by default.
    ChannelQuestion question = {};
};

// The channel decision of a file with this many channels, the same for
// every format: channel >= 0 names it; channel < 0 asks the question's
// chooseChannel for a two-channel file (channel 0 otherwise, or without
// one) and receives the decision. The remembered channel becomes the
// decision, which is returned.
std::int32_t DecideChannel(std::int32_t channels, const std::string& fileName,
                           std::int32_t& channel, const ChannelQuestion& question);

// "Can not load " + name with detail (empty text for an empty name); the
// same with the system's reason for osError; the unsupported-format message.
FileError CanNotLoad(const std::string& fileName, std::string detail, int osError = 0);
FileError SystemCanNotLoad(const std::string& fileName, int osError);
FileError Unsupported(const std::string& fileName, std::string detail);
// Why a named file was not opened (FileWaveSource): "Can not load x.wav:
// not a regular file (a pipe)", or the system's reason.
FileError OpenRefusal(const std::string& fileName, const FileWaveSource& source);
// A sound longer than the program's sample counts (or than a request's
// limit), refused whole rather than cut short: "x.wav holds 2.4 billion
// frames; Kelvane takes at most 2147483647 frames", the exact count and
// the duration as detail. moreThan: decoding passed frames, the length is
// not known.
FileError TooLong(const std::string& fileName, std::int64_t frames, std::int64_t maxFrames,
                  std::int32_t sampleRate, bool moreThan = false);
// "15 h 13 min 8 s", "4 min 05 s", "1.2 s": a duration for the messages.
std::string DurationText(double seconds);
// "1.2 s", "0.045 s": a duration under a minute for the messages.
std::string SecondsText(double seconds);
// The note of a sound read as far as its file goes: "x.flac is cut short
// after 1.2 s: the 1.2 s were loaded, of the 3.0 s it declares" ("is
// damaged after" when the decoder stopped before the file's end).
std::string PartLoadedNote(const std::string& fileName, bool damaged, double loadedSeconds,
                           double declaredSeconds);

// The texts of the sound-file messages.
inline constexpr const char* kWaveErrorTitle = "Error";
inline constexpr const char* kCanNotLoadText = "Can not load ";
inline constexpr const char* kUnsupportedFormatText =
    "Unexpected kind of data - format is not supported!";
