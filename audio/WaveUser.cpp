#include "audio/WaveUser.h"

namespace {
// The front end's user interface for the sound-file code; not owned.
WaveUser* g_pWaveUser = nullptr;
} // namespace

WaveUser* SetWaveUser(WaveUser* user) {
    WaveUser* previous = g_pWaveUser;
    g_pWaveUser = user;
    return previous;
}

WaveUser* GetWaveUser() {
    return g_pWaveUser;
}

std::int32_t WaveUser::ChooseChannelAmong(const std::string&, const std::string&, std::int32_t) {
    return kNotAsked;
}
