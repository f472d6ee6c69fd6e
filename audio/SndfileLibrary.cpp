/*
 * Loads libsndfile on the first call of Sndfile and fills the table of function pointers that
 * callers go through. The outcome, good or bad, stays in a static local, so a failed load is not
 * tried again and later callers get the same reason.
 */
#include "audio/SndfileLibrary.h"

#include <dlfcn.h>

namespace {

struct Loaded {
    SndfileApi api{};
    bool ok = false;
    std::string why;
};

// F is deduced from the table's field, which gives the cast the function's declared type.
template <typename F>
bool Find(void* library, const char* name, F& f, std::string& why) {
    f = reinterpret_cast<F>(dlsym(library, name));
    if (f == nullptr) {
        why = std::string("libsndfile has no ") + name;
    }
    return f != nullptr;
}

Loaded Load() {
    Loaded l;
    // The library stays loaded for the life of the process.
    void* library = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        l.why = "libsndfile cannot be loaded (" + std::string(error != nullptr ? error : "") +
                "); without it kelvane reads only 8- and 16-bit PCM WAV files";
        return l;
    }
    SndfileApi& a = l.api;
    // && stops at the first missing name, so why tells that one; the pointers after it stay null,
    // and with ok false Sndfile returns no table.
    l.ok = Find(library, "sf_open_virtual", a.open_virtual, l.why) &&
           Find(library, "sf_close", a.close, l.why) &&
           Find(library, "sf_command", a.command, l.why) &&
           Find(library, "sf_error", a.error, l.why) &&
           Find(library, "sf_strerror", a.strerror, l.why) &&
           Find(library, "sf_readf_short", a.readf_short, l.why) &&
           Find(library, "sf_readf_float", a.readf_float, l.why) &&
           Find(library, "sf_writef_short", a.writef_short, l.why) &&
           Find(library, "sf_writef_int", a.writef_int, l.why) &&
           Find(library, "sf_writef_float", a.writef_float, l.why);
    return l;
}

} // namespace

const SndfileApi* Sndfile(std::string* why) {
    static const Loaded loaded = Load();
    if (!loaded.ok && why != nullptr) {
        *why = loaded.why;
    }
    return loaded.ok ? &loaded.api : nullptr;
}
