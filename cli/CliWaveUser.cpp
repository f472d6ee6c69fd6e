/*
 * Answers the channel question with the stored number, noting that it was asked, and prints errors
 * through PrintError.
 */
#include "cli/CliWaveUser.h"

#include "cli/Commands.h"

void CliWaveUser::ChooseChannel(const std::string&, std::int32_t* pChannel) {
    m_bAsked = true;
    *pChannel = m_iChannel;
}

void CliWaveUser::ShowError(const std::string& text, const std::string&) {
    PrintError(text);
}
