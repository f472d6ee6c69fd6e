#include "system/SignalHandlers.h"

#include <csignal>

void InstallEndingSignalHandler(EndingSignalHandler handler) {
    constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
    for (const int signal : kEndingSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // One handler at a time: a second signal waits for the first's end.
        for (const int other : kEndingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(signal, &action, nullptr);
    }
}
