// Reading "--name VALUE" and "--name=VALUE" from a verb's arguments.
#pragma once

#include "cli/Commands.h"

#include <cstddef>
#include <string>

// Whether args[i] is the option name in either form. If so, value receives
// its value (taken from args[i + 1] for the first form, which advances i) and
// missing tells whether there was none.
inline bool OptionValue(const Args& args, std::size_t& i, const std::string& name,
                        std::string& value, bool& missing) {
    const std::string& a = args[i];
    missing = false;
    if (a == name) {
        if (i + 1 >= args.size()) {
            missing = true;
            return true;
        }
        value = args[++i];
        return true;
    }
    if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
        value = a.substr(name.size() + 1);
        return true;
    }
    return false;
}
