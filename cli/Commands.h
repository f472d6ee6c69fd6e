// The verbs of kelvane-cli. Each takes the arguments after its name and
// returns the process exit code: 0 success, 1 a failure the user caused
// (a message on stderr), 2 a usage error, 128 + the signal's number when a
// signal ended it (cli/Interrupt.h).
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

struct Command {
    const char* name;
    const char* synopsis; // one line for --help
    int (*run)(const Args& args);
};

// All verbs, in the order --help lists them.
const std::vector<Command>& AllCommands();

// The verbs.
int RunInfo(const Args& args);
int RunConvert(const Args& args);
int RunMorph(const Args& args);
int RunMix(const Args& args);
int RunPlay(const Args& args);
// kelvane-play's one verb: what kelvane-cli play runs in its place.
int RunPlaySound(const Args& args);

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints "kelvane-cli: <message>" to stderr.
void PrintError(const std::string& message);
// Prints "kelvane-cli <verb>: <message>" and a hint to stderr; returns kExitUsage.
int UsageError(const std::string& verb, const std::string& message);
