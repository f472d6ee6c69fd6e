#include "cli/Interrupt.h"

#include "system/SafeFile.h"
#include "system/SignalHandlers.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

// A signal handler can reach only static state; lock-free atomics are safe
// to use from it.
std::atomic<int> gSignal{0};
std::atomic<bool> gWatched{false};
std::atomic<bool> gAnswered{false};
std::atomic<bool> gWritten{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

void Say(const char* text) {
    // Nothing to do when stderr is gone.
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Async-signal-safe: only unlink, write and _exit.
[[noreturn]] void EndBySignal(int signal) {
    RemovePendingTemporaries();
    Say(gWritten.load() ? "kelvane-cli: interrupted\n"
                        : "kelvane-cli: interrupted; nothing written\n");
    ::_exit(128 + signal);
}

extern "C" void OnEndingSignal(int signal) {
    if (gWatched.load()) {
        gSignal.store(signal);
        return;
    }
    EndBySignal(signal);
}

} // namespace

void HandleEndingSignals(bool writesFiles) {
    gWritten.store(!writesFiles);
    InstallEndingSignalHandler(OnEndingSignal);
    std::signal(SIGXFSZ, SIG_IGN);
}

void NoteWritten() {
    gWritten.store(true);
}

InterruptWatch::InterruptWatch() {
    gSignal.store(0);
    gAnswered.store(false);
    gWatched.store(true);
}

InterruptWatch::~InterruptWatch() {
    gWatched.store(false);
    // A signal that came after the verb last looked.
    if (const int signal = gSignal.load(); signal != 0 && !gAnswered.load()) {
        EndBySignal(signal);
    }
}

bool InterruptWatch::Interrupted() const {
    return gSignal.load() != 0;
}

int InterruptWatch::Answer() const {
    gAnswered.store(true);
    return 128 + gSignal.load();
}
