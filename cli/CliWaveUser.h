// The WaveUser of kelvane-cli: the channel question of a two-channel file is
// answered from the command line, and errors go to stderr as
// "kelvane-cli: <text>". One per verb run, on the main thread.
#pragma once

#include "audio/WaveUser.h"

#include <cstdint>
#include <string>

class CliWaveUser final : public WaveUser {
public:
    // channel: the answer, 0 left or 1 right.
    explicit CliWaveUser(std::int32_t channel = 0) : m_iChannel(channel) {}
    void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) override;
    void ShowError(const std::string& text, const std::string& title) override;
    // Whether the reader asked the channel question.
    bool WasAsked() const { return m_bAsked; }

private:
    std::int32_t m_iChannel;
    bool m_bAsked = false;
};
