// OptionParser: the one argument loop of kelvane-cli's verbs.
//
// A verb declares its options, then Parse walks the arguments: "--name
// VALUE" and "--name=VALUE" for options with a value, "--name" for flags,
// "--help" prints the verb's help, "--" ends the options, and everything
// else ("-" included) is a file; an empty name is a usage error. A value's handler checks it and
// returns the reason it is refused (empty to accept); the parser reports
// "kelvane-cli VERB: <reason>" and a hint, as every usage error is.
// Main thread; one parser per run.
#pragma once

#include "cli/Commands.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class OptionParser {
public:
    // value is empty when the option was the last argument, without one.
    using ValueHandler = std::function<std::string(const std::optional<std::string>& value)>;

    OptionParser(const char* verb, const char* help) : m_Verb(verb), m_Help(help) {}

    void Flag(const char* name, std::function<void()> set);
    void Value(const char* name, ValueHandler handle);

    // Returns -1 to go on with files filled, otherwise the exit code: 0
    // after --help, kExitUsage after a usage error.
    int Parse(const Args& args, Args& files) const;

    const char* Verb() const { return m_Verb; }

private:
    struct Option {
        std::string name;
        bool takesValue = false;
        std::function<void()> set;
        ValueHandler handle;
    };
    const char* m_Verb;
    const char* m_Help;
    std::vector<Option> m_Options;
};
