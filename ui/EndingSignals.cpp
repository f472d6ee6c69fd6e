#include "ui/EndingSignals.h"

#include "system/SafeFile.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Async-signal-safe: unlink, sigaction, pthread_sigmask, raise and _exit.
extern "C" void OnEndingSignal(int signal) {
    RemovePendingTemporaries();
    // Ended by the signal itself, as without the handler, so that whoever
    // waits for the program sees why it ended.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    ::_exit(128 + signal);
}

} // namespace

void EndSavesCleanlyOnSignals() {
    for (const int signal : kEndingSignals) {
        struct sigaction previous {};
        sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        // One handler at a time: a second signal waits for the first's end.
        for (const int other : kEndingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(signal, &action, nullptr);
    }
}
