// How the WAV reader and writer talk to the user.
//
// The sound-file code shows no windows itself: the front end installs a
// WaveUser (the window installs Qt dialogs, the command-line tool one that
// answers from its options and prints to stderr, tests a scripted one).
// With none installed the reader takes channel 0 and nothing is reported.
#pragma once

#include <cstdint>
#include <string>

class WaveUser {
public:
    virtual ~WaveUser() = default;
    // Asks which channel of a two-channel file to use. *pChannel holds the
    // previous answer (0 left, 1 right); store 0 or 1, or leave it as it is.
    virtual void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) = 0;
    // Reports an error the user can act on, e.g. "Can not load x.wav", "Error".
    virtual void ShowError(const std::string& text, const std::string& title) = 0;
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
