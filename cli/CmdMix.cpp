// kelvane-cli mix OUT.mix [--balance CURVE] [--compression CURVE]: writes the
// two mix functions as a .mix file, which the window's Mix > Load and
// 'kelvane-cli morph --mix' read. Curves as for morph; 3 when left out.
#include "cli/Commands.h"
#include "cli/CurveOption.h"
#include "cli/OptionValue.h"
#include "morph/MixFile.h"
#include "morph/Morph.h"

#include <iostream>

namespace {

constexpr const char* kVerb = "mix";

constexpr const char* kHelp =
    "Usage: kelvane-cli mix OUT.mix [--balance CURVE] [--compression CURVE]\n"
    "Writes the Balance and Compression functions to OUT.mix for the window's\n"
    "Mix > Load and for 'kelvane-cli morph --mix'. A CURVE is a constant from\n"
    "1 to 5 or breakpoints t:v,t:v,... (t from 0 to 1 across the bearer, v from\n"
    "1 to 5); a curve left out is 3. An existing OUT.mix is replaced only by a\n"
    "complete new file.\n";

} // namespace

int RunMix(const Args& args) {
    Args files;
    Block balance(kMixSize), compression(kMixSize);
    balance.Fill(3.0);
    compression.Fill(3.0);
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string value;
        bool missing = false;
        if (optionsEnded || a == "-" || a.empty() || a[0] != '-') {
            files.push_back(a);
        } else if (a == "--") {
            optionsEnded = true;
        } else if (a == "--help") {
            std::cout << kHelp;
            return kExitOk;
        } else if (OptionValue(args, i, "--balance", value, missing) ||
                   OptionValue(args, i, "--compression", value, missing)) {
            const bool isBalance = a.rfind("--balance", 0) == 0;
            const std::string name = isBalance ? "--balance" : "--compression";
            if (missing) {
                return UsageError(kVerb,
                                  name + " needs a value: a number from 1 to 5 or t:v points");
            }
            std::string error;
            if (!ParseCurve(value, isBalance ? balance : compression, error)) {
                return UsageError(kVerb, name + ": " + error);
            }
        } else {
            return UsageError(kVerb, "unknown option '" + a + "'");
        }
    }
    if (files.size() != 1) {
        return UsageError(kVerb, "expects one .mix file to write");
    }
    if (!SaveMixFile(files[0], balance, compression)) {
        PrintError("Can not create " + files[0]);
        return kExitFailure;
    }
    std::cout << "Wrote " << files[0] << ": Balance and Compression, " << kMixSize
              << " values each\n";
    return kExitOk;
}
