// kelvane-cli mix OUT.mix [--balance CURVE] [--compression CURVE]: writes the
// two mix functions as a .mix file, which the window's Mix > Load and
// 'kelvane-cli morph --mix' read. Curves as for morph; 3 when left out.
#include "cli/Commands.h"
#include "cli/CurveOption.h"
#include "cli/Interrupt.h"
#include "cli/OptionParser.h"
#include "cli/StandardStreams.h"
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
    // Both curves start at the constant 3. ParseCurve replaces a whole function or leaves it
    // alone, so an option left out keeps this value.
    Block balance(kMixSize), compression(kMixSize);
    balance.Fill(3.0);
    compression.Fill(3.0);
    OptionParser parser(kVerb, kHelp);
    // Registers one curve option. The callback runs later, inside Parse, and returns the error
    // text, where an empty string means accepted. It keeps a reference to the block, so the block
    // must outlive the Parse call.
    const auto curve = [&parser](const char* name, Block& function) {
        parser.Value(name, [name, &function](const std::optional<std::string>& value) {
            if (!value) {
                return std::string(name) + " needs a value: a number from 1 to 5 or t:v points";
            }
            std::string error;
            // The parentheses build a std::string first; name is a plain pointer and cannot be
            // added to a literal.
            return ParseCurve(*value, function, error) ? std::string() : name + (": " + error);
        });
    };
    curve("--balance", balance);
    curve("--compression", compression);
    Args files;
    if (const int code = parser.Parse(args, files); code >= 0) {
        return code;
    }
    if (files.size() != 1) {
        return UsageError(kVerb, "expects one .mix file to write");
    }
    // SaveMix gets a real file name only, so - is turned away as a usage error before anything is
    // written.
    if (IsStandardStream(files[0])) {
        return UsageError(kVerb, "writes a named .mix file, not standard output (-)");
    }
    if (const Result<void> saved = SaveMix(files[0], balance, compression); !saved) {
        PrintError(saved.error().CliLine());
        return kExitFailure;
    }
    // Only after a successful save, since it changes what an ending signal reports.
    NoteWritten();
    std::cout << "Wrote " << files[0] << ": Balance and Compression, " << kMixSize
              << " values each\n";
    return kExitOk;
}
