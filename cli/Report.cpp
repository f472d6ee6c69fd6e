// How kelvane-cli and kelvane-play tell the user what went wrong.
#include "cli/Commands.h"

#include <iostream>

void PrintError(const std::string& message) {
    std::cerr << "kelvane-cli: " << message << '\n';
}

int UsageError(const std::string& verb, const std::string& message) {
    std::cerr << "kelvane-cli " << verb << ": " << message << '\n'
              << "Try 'kelvane-cli --help' for more information.\n";
    return kExitUsage;
}
