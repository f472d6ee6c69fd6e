/*
 * Walks a verb's arguments once, from left to right, and sorts them into options and files. Flag
 * and Value fill a table of names and callbacks, which has to be complete before Parse runs. Parse
 * calls a callback as soon as it meets the option, so settings made before a later usage error
 * stay made.
 */
#include "cli/OptionParser.h"

#include <iostream>
#include <utility>

void OptionParser::Flag(const char* name, std::function<void()> set) {
    m_Options.push_back({name, false, std::move(set), {}});
}

void OptionParser::Value(const char* name, ValueHandler handle) {
    m_Options.push_back({name, true, {}, std::move(handle)});
}

int OptionParser::Parse(const Args& args, Args& files) const {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty()) {
            return UsageError(m_Verb, "a file name is empty ('')");
        }
        if (optionsEnded || a == "-" || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help") {
            std::cout << m_Help;
            return kExitOk;
        }
        const Option* match = nullptr;
        std::optional<std::string> value;
        for (const Option& o : m_Options) {
            if (a == o.name) {
                match = &o;
                // The next argument is taken whatever it looks like: in "--bits --help" the value
                // is "--help". Advancing i keeps it from being read again as a file or an option.
                if (o.takesValue && i + 1 < args.size()) {
                    value = args[++i];
                }
                break;
            }
            const std::size_t n = o.name.size();
            // A flag written as "--name=x" matches nothing here and ends as an unknown option.
            if (o.takesValue && a.size() > n && a.compare(0, n, o.name) == 0 && a[n] == '=') {
                match = &o;
                value = a.substr(n + 1);
                break;
            }
        }
        if (match == nullptr) {
            return UsageError(m_Verb, "unknown option '" + a + "'");
        }
        if (!match->takesValue) {
            match->set();
            continue;
        }
        if (const std::string refused = match->handle(value); !refused.empty()) {
            return UsageError(m_Verb, refused);
        }
    }
    return -1;
}
