// libsndfile, loaded the first time a file needs it.
//
// 8- and 16-bit WAV files, the program's own, need no libsndfile; loading it
// and the codec libraries it brings (FLAC, Vorbis, Opus, MP3) only for the
// other files keeps the start and the memory of kelvane-cli as they were for
// WAV files. The functions are looked up once (dlopen of the library's
// soname); a system without it gets a message that says so.
//
// Any thread; the loading happens once, under the language's guarantee for
// static locals.
#pragma once

#include <sndfile.h>

#include <string>

struct SndfileApi {
    decltype(&sf_open_virtual) open_virtual;
    decltype(&sf_close) close;
    decltype(&sf_command) command;
    decltype(&sf_error) error;
    decltype(&sf_strerror) strerror;
    decltype(&sf_readf_short) readf_short;
    decltype(&sf_readf_float) readf_float;
    decltype(&sf_writef_short) writef_short;
    decltype(&sf_writef_int) writef_int;
    decltype(&sf_writef_float) writef_float;
};

// The library, or null when it cannot be loaded; then *why (when given)
// says what is missing.
const SndfileApi* Sndfile(std::string* why = nullptr);
