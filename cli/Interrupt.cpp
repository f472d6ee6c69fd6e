#include "cli/Interrupt.h"

#include <atomic>
#include <csignal>

namespace {

// A signal handler can reach only static state; a lock-free atomic is safe
// to set from it.
std::atomic<bool> gInterrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free);

struct sigaction gPrevious;

extern "C" void OnInterrupt(int) {
    gInterrupted.store(true);
}

} // namespace

InterruptWatch::InterruptWatch() {
    gInterrupted.store(false);
    sigaction(SIGINT, nullptr, &gPrevious);
    // A program started with SIGINT ignored (a background job of a script,
    // nohup) keeps ignoring it.
    if (gPrevious.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

InterruptWatch::~InterruptWatch() {
    sigaction(SIGINT, &gPrevious, nullptr);
}

bool InterruptWatch::Interrupted() const {
    return gInterrupted.load();
}
