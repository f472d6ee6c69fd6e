// Asking the sound server, with a time limit, whether it will play a stream.
//
// Qt's audio sink waits without a limit for the server to start a new stream;
// a server that accepts connections but never starts streams (PipeWire with
// no session manager, a stopped server) would freeze the caller for good. The
// probe opens a corked, silent playback stream of the given format on the
// default output through libpulse (the protocol Qt uses here) and waits for it
// at most `timeout`, then closes everything again. It plays nothing.
//
// Reentrant; blocks the calling thread for at most about `timeout`.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// Returns an empty string when the server started the stream, otherwise the
// reason it did not, as a short phrase ("no sound server (Connection refused)").
std::string ProbeSoundServer(std::int16_t channels, std::int32_t sampleRate,
                             std::chrono::milliseconds timeout);
