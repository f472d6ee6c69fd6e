// kelvane-cli play: runs kelvane-play in this process's place (exec), found
// beside kelvane-cli, then in the installation's libexec folder. Without the
// player build there is no kelvane-play, and play says so.
#include "cli/Commands.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

#ifdef KELVANE_HAVE_PLAYER
namespace {

constexpr const char* kPlayer = "kelvane-play";

std::vector<std::string> PlayerCandidates() {
    std::vector<std::string> candidates;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back((self.parent_path() / kPlayer).string());
        // An installed tree moved elsewhere: bin/ and libexec/ side by side.
        candidates.push_back(
            (self.parent_path().parent_path() / KELVANE_PLAYER_LIBEXEC_RELATIVE / kPlayer)
                .string());
    }
    if (*KELVANE_PLAYER_LIBEXEC != '\0') {
        candidates.push_back(std::string(KELVANE_PLAYER_LIBEXEC) + "/" + kPlayer);
    }
    return candidates;
}

} // namespace
#endif

int RunPlay(const Args& args) {
#ifndef KELVANE_HAVE_PLAYER
    static_cast<void>(args);
    PrintError("play needs the player build: this kelvane-cli was built without Qt "
               "(KELVANE_BUILD_UI=OFF)");
    return kExitFailure;
#else
    for (const std::string& player : PlayerCandidates()) {
        if (::access(player.c_str(), X_OK) != 0) {
            continue;
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(player.c_str()));
        for (const std::string& a : args) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(player.c_str(), argv.data());
        PrintError("play: cannot run " + player + ": " + std::strerror(errno));
        return kExitFailure;
    }
    PrintError(std::string("play needs the player, ") + kPlayer + ", which is not installed");
    return kExitFailure;
#endif
}
