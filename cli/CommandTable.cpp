// The table of verbs that kelvane-cli dispatches to.
#include "cli/Commands.h"

const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {
    };
    return commands;
}
