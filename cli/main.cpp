// kelvane-cli: the batch front end. Dispatches to one verb per file.
#include "cli/Commands.h"
#include "cli/Interrupt.h"
#include "kelvane/Version.h"

#include <cstdio>
#include <iostream>
#include <new>
#include <system_error>

// The list comes from the same table that main dispatches on, so a new command appears here by
// itself.
static void PrintHelp() {
    std::cout << "Usage: kelvane-cli COMMAND [ARGS...]\n"
                 "Morphs two recorded sounds into a third, without the window.\n\n"
                 "Commands:\n";
    for (const Command& c : AllCommands()) {
        std::cout << "  " << c.synopsis << '\n';
    }
    std::cout << "\nOptions:\n"
                 "  --help     show this help and exit\n"
                 "  --version  show the version and exit\n"
                 "\nExit status: 0 success, 1 failure, 2 usage error, 128 + the signal when\n"
                 "ended by SIGINT (130), SIGTERM (143) or SIGHUP (129).\n";
}

int main(int argc, char** argv) {
    // Comes before any other work, so that a signal during the dispatch already finds the
    // handlers.
    HandleEndingSignals();
    Args args(argv + 1, argv + argc);
    // A call without arguments gets the same help as --help, but counts as a usage error and exits
    // with 2.
    if (args.empty()) {
        PrintHelp();
        return kExitUsage;
    }
    const std::string& verb = args.front();
    if (verb == "--help" || verb == "-h" || verb == "help") {
        PrintHelp();
        return kExitOk;
    }
    if (verb == "--version") {
        std::cout << "kelvane-cli " << KELVANE_VERSION << '\n';
        return kExitOk;
    }
    for (const Command& c : AllCommands()) {
        if (verb != c.name) {
            continue;
        }
        // The last word on running out of memory or threads: one line and
        // exit 1, never an abort.
        try {
            // The verb gets a copy of the arguments without its own name, and its result becomes
            // the exit status unchanged. args itself is left alone, so the reference verb is still
            // valid in the handlers below.
            return c.run(Args(args.begin() + 1, args.end()));
        } catch (const std::bad_alloc&) {
            PrintError("not enough memory to " + verb + "; nothing written");
        } catch (const std::system_error& e) {
            // The standard library throws system_error when a thread can not be started; its text
            // is added because the cause may be other than memory.
            PrintError("not enough memory to " + verb + " (" + e.what() + "); nothing written");
        }
        // Reached only after one of the exceptions above.
        return kExitFailure;
    }
    std::cerr << "kelvane-cli: unknown command '" << verb << "'\n"
              << "Try 'kelvane-cli --help' for more information.\n";
    return kExitUsage;
}
