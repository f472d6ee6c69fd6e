// Running the built kelvane-cli from a test: its exit code, stdout and stderr.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <utility>

// Address-space limits and AddressSanitizer's shadow memory do not mix: the
// tests that set such limits know whether the child is sanitized (GCC and
// clang say so differently).
#if defined(__SANITIZE_ADDRESS__)
#define KELVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVANE_TEST_ASAN 1
#endif
#endif

struct CliResult {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

// How RunCliWith sets up the child.
struct CliRunOptions {
    std::string stdinPath = "/dev/null";
    // A file to open for stdout; empty: a pipe, read into CliResult::out.
    std::string stdoutPath{};
    // stdout a pipe whose reading end is already closed.
    bool closedStdout = false;
    std::vector<std::string> environment{}; // "NAME=value", added
    std::vector<std::pair<int, rlim_t>> limits{};
    // Killed (and the test failed by its result) after this long.
    int timeoutSeconds = 120;
};

// Runs kelvane-cli with args (no shell interpretation of their contents) and
// no standard input.
CliResult RunCli(const std::vector<std::string>& args);
// The same, set up as options say, with fork and exec.
CliResult RunCliWith(const std::vector<std::string>& args, const CliRunOptions& options);

// kelvane-cli and args, as an exec or spawn call takes its argument list.
std::vector<std::string> CliCommand(const std::vector<std::string>& args);
// The strings' texts followed by a null, for exec and spawn; valid while
// strings lives unchanged.
std::vector<char*> PointersTo(std::vector<std::string>& strings);

// Whether a program is on the PATH, for tests that use other tools.
bool HaveProgram(const std::string& name);
// Runs a shell command line; true when it exits 0.
bool RunShell(const std::string& command);

// A fresh folder for one test, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
