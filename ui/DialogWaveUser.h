// DialogWaveUser: lets the WAV reader and writer ask and tell the user
// through the window's Dialogs (the channel chooser, boxes titled "Error").
// UI thread only, like the reader and writer calls that use it.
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
    void ShowError(const std::string& text, const std::string& title) override {
        m_Dialogs.ShowError(QString::fromStdString(text), QString::fromStdString(title));
    }

private:
    Dialogs& m_Dialogs;
};
