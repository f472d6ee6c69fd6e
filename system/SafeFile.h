// SafeFile: every file the program writes (WAV files, .mix and other block
// files) goes through SafeReplace, under one set of rules:
//  - a new or regular file is replaced only by a complete new one: the
//    contents go to a temporary file in the same folder, which is flushed
//    to disk, closed and renamed over the target; on any failure the
//    temporary file is removed and the old file is left as it was;
//  - a replaced file keeps its permissions;
//  - a symbolic link is followed: the file it names is replaced, the link
//    stays;
//  - a file the user may not write is refused, as opening it would be;
//  - a target that exists but is no regular file (a device such as
//    /dev/null, a FIFO, /dev/stdout on a pipe) is written directly and never
//    replaced;
//  - a folder is refused;
//  - temporary files are named ".NAME.kelvane-PID-SERIAL" (a long NAME is
//    cut and hashed, so any name the folder takes can be written), and
//    those of the target left by a process that has ended (killed during
//    its write) are removed by the next write of that target.
// A signal handler can remove the temporary files of the writes in
// progress (RemovePendingTemporaries) before the process ends.
// Failures come back as a FileError "Can not create <name>" whose detail is
// the system's reason ("No space left on device"). Any thread; calls on
// different files do not interfere.
#pragma once

#include "system/FileError.h"

#include <cstddef>
#include <functional>
#include <string>

// Where the contents are written: an open descriptor, and the first error.
class FileSink {
public:
    explicit FileSink(int fd) : m_fd(fd) {}
    // Writes all of it, retrying short writes; false after an error (also
    // after an earlier one), which Error() keeps.
    bool Write(const void* data, std::size_t size);
    // The errno of the first failed write, 0 when none failed.
    int Error() const { return m_iError; }
    // The descriptor, for writers that go back to complete a header (at the
    // offset they seek to, Write goes on).
    int Descriptor() const { return m_fd; }
    // Records a failure of such a writer's own calls on the descriptor.
    void Fail(int error) {
        if (m_iError == 0) {
            m_iError = error;
        }
    }

private:
    int m_fd;
    int m_iError = 0;
    std::size_t m_iUnflushed = 0; // bytes written since writeback was last started
};

// Writes the file's contents; returns false when they could not be made
// (a failed Write, or a reason of its own: then EIO is reported).
using FileContents = std::function<bool(FileSink&)>;

inline constexpr const char* kCanNotCreateText = "Can not create ";

// Writes fileName under the rules above.
Result<void> SafeReplace(const std::string& fileName, const FileContents& contents);

// Creates a new, empty file beside target (same folder, a hidden name made
// from the target's), with the permissions an ordinary new file gets.
// Returns its descriptor and sets tempPath, or returns -1 with errno set.
// The one place temporary files are made.
int CreateTemporaryBeside(const std::string& target, std::string& tempPath);

// Removes the temporary files of target that processes which no longer
// exist left behind (regular files of this user only); returns how many.
int RemoveStaleTemporaries(const std::string& target);

// Removes the temporary files of the writes in progress in this process;
// returns how many. Async-signal-safe: for a handler of a signal that ends
// the process, which then must not return to the writes.
int RemovePendingTemporaries();
