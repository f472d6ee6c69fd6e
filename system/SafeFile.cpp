#include "system/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files of writes in progress, for RemovePendingTemporaries: a
// fixed table, so that a signal handler can read it without a lock. A slot
// is 0 free, 1 being filled, 2 holding a path.
constexpr int kPendingSlots = 16;
struct PendingSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
PendingSlot gPending[kPendingSlots];
static_assert(std::atomic<int>::is_always_lock_free);

// Registers a temporary path for its lifetime, from just after the file is
// made. A path too long for a slot, or a full table, goes unlisted; what a
// signal in such a gap leaves behind is a stale file of an ended process,
// which the next write of the target removes.
class PendingTemporary {
public:
    explicit PendingTemporary(const std::string& path) {
        if (path.size() >= PATH_MAX) {
            return;
        }
        for (PendingSlot& slot : gPending) {
            int expected = 0;
            if (slot.state.compare_exchange_strong(expected, 1)) {
                std::memcpy(slot.path, path.c_str(), path.size() + 1);
                slot.state.store(2);
                m_pSlot = &slot;
                return;
            }
        }
    }
    ~PendingTemporary() {
        if (m_pSlot != nullptr) {
            m_pSlot->state.store(0);
        }
    }
    PendingTemporary(const PendingTemporary&) = delete;
    PendingTemporary& operator=(const PendingTemporary&) = delete;

private:
    PendingSlot* m_pSlot = nullptr;
};

// The longest file name the folders hold, and the longest the process id
// and serial number of a temporary name can be ("-" and two 32-bit numbers).
constexpr std::size_t kNameMax = NAME_MAX;
constexpr std::size_t kNumbersMax = 1 + 10 + 1 + 10;
constexpr const char* kTemporaryMark = ".kelvane-";

// The start of every temporary name of target's file name: "." name
// ".kelvane-". A name too long to leave room for the rest keeps its first
// bytes (cut at a character boundary) and a hash of the whole name, so the
// temporary name stays within the folder's limit and stays its target's.
std::string TemporaryPrefix(const std::string& fileName) {
    const std::size_t room = kNameMax - 1 - std::strlen(kTemporaryMark) - kNumbersMax;
    std::string name = fileName;
    if (name.size() > room) {
        std::uint64_t hash = 14695981039346656037ull; // FNV-1a
        for (const unsigned char c : fileName) {
            hash = (hash ^ c) * 1099511628211ull;
        }
        char hex[18];
        std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash));
        std::size_t keep = room - (sizeof hex - 1);
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        name.resize(keep);
        name += hex;
    }
    std::string prefix(".");
    prefix += name;
    prefix += kTemporaryMark;
    return prefix;
}

// The process id of a temporary name made by CreateTemporaryBeside after
// prefix ("PID-SERIAL"), or 0 when the rest of the name is not that.
pid_t TemporaryOwner(const char* rest) {
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(rest, &end, 10);
    if (end == rest || *end != '-' || errno != 0 || pid <= 0 || pid > INT_MAX) {
        return 0;
    }
    const char* serial = end + 1;
    const std::size_t digits = std::strspn(serial, "0123456789");
    return digits > 0 && serial[digits] == '\0' ? static_cast<pid_t>(pid) : 0;
}

// Where the contents go: the target itself, or the file a symbolic link names.
struct Target {
    std::string path;
    bool exists = false;
    bool regular = true;
    mode_t mode = 0;
};

// 0, or the errno that refuses the target.
int ResolveTarget(const std::string& fileName, Target& target) {
    target.path = fileName;
    if (fileName.empty()) {
        return ENOENT;
    }
    struct stat st {};
    if (::lstat(fileName.c_str(), &st) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(fileName.c_str(), nullptr),
                                                             &std::free);
        if (resolved) {
            target.path = resolved.get();
            if (::stat(target.path.c_str(), &st) != 0) {
                return errno;
            }
        } else {
            // /dev/stdout on a pipe names "pipe:[N]", which has no path but
            // opens: such a link to something that is no regular file is
            // written through the link. A dangling link is refused: what it
            // names cannot be checked.
            const int why = errno;
            if (::stat(fileName.c_str(), &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
                return why;
            }
        }
    }
    if (S_ISDIR(st.st_mode)) {
        return EISDIR;
    }
    target.exists = true;
    target.regular = S_ISREG(st.st_mode);
    target.mode = st.st_mode & 07777;
    // The rename could replace a file the user may not write; refuse it as
    // opening it for writing would.
    return ::access(target.path.c_str(), W_OK) == 0 ? 0 : errno;
}

// The contents' error, or EIO when they failed for a reason of their own.
int ContentsError(const FileSink& sink) {
    return sink.Error() != 0 ? sink.Error() : EIO;
}

// A device or FIFO the user named: there is nothing to keep.
int WriteDirect(const Target& target, const FileContents& contents) {
    const int fd = ::open(target.path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    FileSink sink(fd);
    int error = contents(sink) ? 0 : ContentsError(sink);
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

int WriteReplacing(const Target& target, const FileContents& contents) {
    RemoveStaleTemporaries(target.path);
    std::string tempPath;
    const int fd = CreateTemporaryBeside(target.path, tempPath);
    if (fd < 0) {
        return errno;
    }
    const PendingTemporary pending(tempPath);
    int error = 0;
    if (target.exists && ::fchmod(fd, target.mode) != 0) {
        error = errno;
    }
    FileSink sink(fd);
    if (error == 0 && !contents(sink)) {
        error = ContentsError(sink);
    }
    // Flushed before the rename, so the target never names a half-written
    // file; a full disk may show only here or at the close.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(tempPath.c_str(), target.path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(tempPath.c_str());
    }
    return error;
}

} // namespace

bool FileSink::Write(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    while (m_iError == 0 && size > 0) {
        const ssize_t written = ::write(m_fd, p, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            m_iError = written < 0 ? errno : ENOSPC;
            break;
        }
        p += written;
        size -= static_cast<std::size_t>(written);
        m_iUnflushed += static_cast<std::size_t>(written);
    }
#ifdef SYNC_FILE_RANGE_WRITE
    // A long file goes to disk while the rest is still being made, so the
    // final flush has little left to wait for. Only a hint: a descriptor
    // that has no pages to write back (a pipe) refuses it, and the flush
    // reports any error of the writeback.
    constexpr std::size_t kWritebackStep = std::size_t{1} << 20;
    if (m_iError == 0 && m_iUnflushed >= kWritebackStep) {
        (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_iUnflushed = 0;
    }
#endif
    return m_iError == 0;
}

int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path path(target);
    const std::string prefix = TemporaryPrefix(path.filename().string());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name =
            prefix + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        tempPath = (path.parent_path() / name).string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

int RemoveStaleTemporaries(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string prefix = TemporaryPrefix(path.filename().string());
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    const auto close = [](DIR* d) { ::closedir(d); };
    std::unique_ptr<DIR, decltype(close)> dir(::opendir(folder.c_str()), close);
    if (!dir) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        const pid_t owner = TemporaryOwner(entry->d_name + prefix.size());
        // Only files of processes that have ended: kill(pid, 0) fails with
        // ESRCH for them, and with EPERM for a live one of another user.
        if (owner == 0 || owner == ::getpid() || ::kill(owner, 0) == 0 || errno != ESRCH) {
            continue;
        }
        struct stat st {};
        const int fd = ::dirfd(dir.get());
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlinkat(fd, entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

int RemovePendingTemporaries() {
    int removed = 0;
    for (PendingSlot& slot : gPending) {
        if (slot.state.load() == 2 && ::unlink(slot.path) == 0) {
            ++removed;
        }
    }
    return removed;
}

Result<void> SafeReplace(const std::string& fileName, const FileContents& contents) {
    Target target;
    int error = ResolveTarget(fileName, target);
    if (error == 0) {
        error = target.regular ? WriteReplacing(target, contents) : WriteDirect(target, contents);
    }
    if (error != 0) {
        return SystemError(kCanNotCreateText + fileName, fileName, error);
    }
    return {};
}
