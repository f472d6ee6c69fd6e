// DialogWaveUser: lets the sound-file readers ask the user which channel of
// a file to read, through the window's Dialogs: the two buttons for a
// two-channel file, the list for one with more. UI thread only, like the
// reads that use it.
#pragma once

#include "audio/WaveUser.h"
#include "ui/Dialogs.h"

#include <QString>

class DialogWaveUser : public WaveUser {
public:
    explicit DialogWaveUser(Dialogs& dialogs) : m_Dialogs(dialogs) {}

    void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) override {
        m_Dialogs.ChooseChannel(QString::fromStdString(fileName), pChannel);
    }
    std::int32_t ChooseChannelAmong(const std::string& fileName, const std::string& kind,
                                    std::int32_t channels) override {
        const std::optional<std::int32_t> chosen = m_Dialogs.ChooseChannelAmong(
            QString::fromStdString(fileName), QString::fromStdString(kind), channels);
        return chosen ? *chosen : kCancelled;
    }

private:
    Dialogs& m_Dialogs;
};
