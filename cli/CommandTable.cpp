// The table of verbs that kelvane-cli dispatches to.
#include "cli/Commands.h"

const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {
        {"morph",
         "morph BEARER.wav MODULATION.wav OUTPUT.wav [options]\n"
         "                                      the morph: the bearer with the modulation's\n"
         "                                      spectrum (see 'morph --help')",
         RunMorph},
        {"mix",
         "mix OUT.mix [--balance CURVE] [--compression CURVE]\n"
         "                                      mix functions for the window and morph --mix",
         RunMix},
        {"info", "info FILE.wav                       what the reader sees in a WAV file", RunInfo},
        {"convert",
         "convert IN.wav OUT.wav [--channel left|right]\n"
         "                                      one channel as 16-bit mono",
         RunConvert},
        {"play",
         "play FILE.wav [--channel left|right]\n"
         "                                      one channel on the sound output",
         RunPlay},
    };
    return commands;
}
