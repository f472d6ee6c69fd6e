// The WaveUser of kelvane-cli: the channel question of a two-channel file is
// answered from the command line. One per verb run, on the main thread.
#pragma once

#include "audio/WaveUser.h"

#include <cstdint>
#include <string>

class CliWaveUser final : public WaveUser {
public:
    // channel: the answer, 0 left or 1 right.
    explicit CliWaveUser(std::int32_t channel = 0) : m_iChannel(channel) {}
    void ChooseChannel(const std::string&, std::int32_t* pChannel) override {
        m_bAsked = true;
        *pChannel = m_iChannel;
    }
    // Whether the reader asked the channel question.
    bool WasAsked() const { return m_bAsked; }

private:
    std::int32_t m_iChannel;
    bool m_bAsked = false;
};
