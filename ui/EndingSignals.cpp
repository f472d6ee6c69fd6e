#include "ui/EndingSignals.h"

#include "system/SafeFile.h"
#include "system/SignalHandlers.h"

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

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
    InstallEndingSignalHandler(OnEndingSignal);
}
