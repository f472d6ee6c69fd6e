#include "block/SafeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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
        // A dangling link is refused: what it names cannot be checked.
        if (!resolved) {
            return errno;
        }
        target.path = resolved.get();
        if (::stat(target.path.c_str(), &st) != 0) {
            return errno;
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
    std::string tempPath;
    const int fd = CreateTemporaryBeside(target.path, tempPath);
    if (fd < 0) {
        return errno;
    }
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
    }
    return m_iError == 0;
}

int CreateTemporaryBeside(const std::string& target, std::string& tempPath) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path path(target);
    const std::filesystem::path folder = path.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Built by appending: GCC 12 warns wrongly about "." + string (-Wrestrict).
        std::string name(".");
        name += path.filename().string();
        name += ".kelvane-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        tempPath = (folder / name).string();
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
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
