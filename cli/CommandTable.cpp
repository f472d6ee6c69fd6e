// The table of verbs that kelvane-cli dispatches to.
#include "cli/Commands.h"

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference and pointers to its entries. A new verb needs an entry here and a function with the
// signature of Command::run. Longer synopses carry their own line breaks and indentation inside
// the string.
const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {
        {"morph",
         "morph BEARER MODULATION OUTPUT [options]\n"
         "                                      the morph: the bearer with the modulation's\n"
         "                                      spectrum (see 'morph --help')",
         RunMorph},
        {"mix",
         "mix OUT.mix [--balance CURVE] [--compression CURVE]\n"
         "                                      mix functions for the window and morph --mix",
         RunMix},
        {"info", "info FILE                           what the readers see in a sound file",
         RunInfo},
        {"convert",
         "convert IN OUT [--channel left|right|N] [--bits 16|24|32f]\n"
         "                                      one channel as mono (16-bit WAV, or\n"
         "                                      FLAC or AIFF by OUT's extension)",
         RunConvert},
        {"play",
         "play FILE [--channel left|right|N]\n"
         "                                      one channel on the sound output",
         RunPlay},
    };
    return commands;
}
