// DialogWaveUser: lets the WAV reader ask the user which channel of a
// two-channel file to read, through the window's Dialogs. UI thread only,
// like the reads that use it.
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

private:
    Dialogs& m_Dialogs;
};
