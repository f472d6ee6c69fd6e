// The WaveUser of kelvane-cli: the channel question is answered from the
// command line. One per read, on the main thread.
#pragma once

#include "audio/WaveUser.h"

#include <cstdint>
#include <optional>
#include <string>

class CliWaveUser final : public WaveUser {
public:
    // channel: the answer of a two-channel file (0 left); numbered: the user
    // named it by number, which answers for a file with more channels too.
    // Without a number such a file is refused.
    explicit CliWaveUser(std::int32_t channel = 0, bool numbered = false)
        : m_iChannel(channel), m_bNumbered(numbered) {}
    void ChooseChannel(const std::string&, std::int32_t* pChannel) override {
        m_bAsked = true;
        *pChannel = m_iChannel;
    }
    std::optional<std::int32_t> NamedChannel() override {
        if (!m_bNumbered) {
            return std::nullopt;
        }
        m_bAsked = true;
        return m_iChannel;
    }
    std::int32_t ChooseChannelAmong(const std::string&, const std::string&,
                                    std::int32_t channels) override {
        m_iAmong = channels;
        return kNotAsked;
    }
    // Whether the reader used the answer.
    bool WasAsked() const { return m_bAsked; }
    // The channels of a file that needed a channel number and had none; 0
    // when none did.
    std::int32_t NeededAmong() const { return m_iAmong; }

private:
    std::int32_t m_iChannel;
    bool m_bNumbered;
    bool m_bAsked = false;
    std::int32_t m_iAmong = 0;
};
