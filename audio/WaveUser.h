// The one question the sound-file readers ask the user: which channel of a
// file with more than one to read.
//
// The sound-file code shows no windows itself: the front end installs a
// WaveUser (the window the channel chooser, the command-line tool one that
// answers from its options, tests a scripted one). With none installed the
// readers take channel 0 of a two-channel file and refuse a file with more
// channels. Failures are not told here: they are returned as values
// (system/FileError.h), and each front end shows them its own way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class WaveUser {
public:
    virtual ~WaveUser() = default;
    // Asks which channel of a two-channel file to use. *pChannel holds the
    // previous answer (0 left, 1 right); store 0 or 1, or leave it as it is.
    virtual void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) = 0;

    // Answers of ChooseChannelAmong that are no channel.
    static constexpr std::int32_t kNotAsked = -1;  // this front end cannot ask
    static constexpr std::int32_t kCancelled = -2; // the user chose none
    // Asks which channel of a file with more than two channels to use; kind
    // says what the file is ("12-channel 32-bit float WAV"). Returns the
    // channel (0 first, below channels), kCancelled or kNotAsked (the
    // default). A file that gets no channel is not loaded.
    virtual std::int32_t ChooseChannelAmong(const std::string& fileName, const std::string& kind,
                                            std::int32_t channels);
    // A channel the user named before the read (0 first), used for every
    // file with more than two channels without a question: kelvane-cli's
    // "--channel 3". Nothing by default.
    virtual std::optional<std::int32_t> NamedChannel() { return std::nullopt; }
};

// Installs the front end's WaveUser (not owned; null removes it) and
// returns the previous one.
WaveUser* SetWaveUser(WaveUser* user);
WaveUser* GetWaveUser();

// Installs user for the lifetime of this object, then restores the previous one.
class ScopedWaveUser {
public:
    explicit ScopedWaveUser(WaveUser& user) : m_pPrevious(SetWaveUser(&user)) {}
    ~ScopedWaveUser() { SetWaveUser(m_pPrevious); }
    ScopedWaveUser(const ScopedWaveUser&) = delete;
    ScopedWaveUser& operator=(const ScopedWaveUser&) = delete;

private:
    WaveUser* m_pPrevious;
};
