// The one question the WAV reader asks the user: which channel of a
// two-channel file to read.
//
// The sound-file code shows no windows itself: the front end installs a
// WaveUser (the window the channel chooser, the command-line tool one that
// answers from its options, tests a scripted one). With none installed the
// reader takes channel 0. Failures are not told here: they are returned as
// values (block/FileError.h), and each front end shows them its own way.
#pragma once

#include <cstdint>
#include <string>

class WaveUser {
public:
    virtual ~WaveUser() = default;
    // Asks which channel of a two-channel file to use. *pChannel holds the
    // previous answer (0 left, 1 right); store 0 or 1, or leave it as it is.
    virtual void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) = 0;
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
