// Faults injected into kelvane-cli for its tests, through LD_PRELOAD, at a
// known point of a run instead of at a guessed moment:
//   KELVANE_FAULT=fsync:N      raises signal N at the first fsync, that is
//                              during a write, once the contents are out;
//   KELVANE_FAULT=read:N       raises signal N at the first read of a
//                              regular file, that is while an input loads;
//   KELVANE_FAULT=fsync-fail:E makes every fsync fail with errno E.
// Without KELVANE_FAULT the calls pass through untouched.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    const char* point = "";
    int value = 0;
};

Fault Wanted() {
    static const Fault fault = [] {
        Fault f;
        const char* setting = std::getenv("KELVANE_FAULT");
        const char* colon = setting != nullptr ? std::strchr(setting, ':') : nullptr;
        if (colon != nullptr) {
            static char point[32];
            const std::size_t n = std::min<std::size_t>(colon - setting, sizeof point - 1);
            std::memcpy(point, setting, n);
            point[n] = '\0';
            f.point = point;
            f.value = std::atoi(colon + 1);
        }
        return f;
    }();
    return fault;
}

std::atomic<bool> gRaised{false};

bool RaiseOnce(const char* point) {
    const Fault f = Wanted();
    if (std::strcmp(f.point, point) != 0 || gRaised.exchange(true)) {
        return false;
    }
    std::raise(f.value);
    return true;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    RaiseOnce("fsync");
    if (const Fault f = Wanted(); std::strcmp(f.point, "fsync-fail") == 0) {
        errno = f.value;
        return -1;
    }
    return real(fd);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t)>("read");
    struct stat st {};
    if (*Wanted().point != '\0' && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        RaiseOnce("read");
    }
    return real(fd, buffer, count);
}
