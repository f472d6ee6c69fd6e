/*
 * Runs kelvane-cli or a shell command line for a test and reports how it ended. RunCli quotes its
 * arguments and goes through the shell, while RunCliWith forks and executes the program itself, so
 * it can also set limits, signals, environment and a deadline. Both capture into a ScratchDir of
 * their own and load the text into the CliResult before that folder is deleted. The order in
 * RunCliWith matters: the argument and environment arrays exist before the fork, and the pipe is
 * drained before the child is waited for.
 */
#include "tests/cli/CliRun.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Single quotes stop the shell from interpreting the text, but cannot contain one themselves. Such
// a character closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
// An empty string becomes '', which still counts as an argument.
std::string Quote(const std::string& s) {
    std::string q(1, '\'');
    for (char c : s) {
        if (c == '\'') {
            q.append("'\\''");
        } else {
            q.push_back(c);
        }
    }
    q.push_back('\'');
    return q;
}

// A file that cannot be opened yields an empty string, the same as an empty file.
std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

ScratchDir::ScratchDir() {
    static std::atomic<int> serial{0};
    m_path = std::filesystem::temp_directory_path() /
             ("kelvane-cli-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // A process id can recur, so a folder left by an earlier process may already have this name;
    // it is cleared first.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code form does not throw on a failed removal, which in a destructor would end the
    // test program.
    std::filesystem::remove_all(m_path, ec);
}

CliResult RunCli(const std::vector<std::string>& args) {
    ScratchDir io;
    std::string command = Quote(KELVANE_CLI);
    for (const std::string& a : args) {
        command.append(" ").append(Quote(a));
    }
    command.append(" </dev/null >").append(Quote(io / "out"));
    command.append(" 2>").append(Quote(io / "err"));
    const int status = std::system(command.c_str());
    CliResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Slurp(io.path() / "out");
    r.err = Slurp(io.path() / "err");
    return r;
}

std::vector<std::string> CliCommand(const std::vector<std::string>& args) {
    std::vector<std::string> command = {KELVANE_CLI};
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    // The extra place is for the closing null. The pointers lead into the strings themselves, so
    // the caller must finish filling its vector first: growing it later could move them.
    pointers.reserve(strings.size() + 1);
    for (std::string& s : strings) {
        pointers.push_back(s.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

CliResult RunCliWith(const std::vector<std::string>& args, const CliRunOptions& options) {
    ScratchDir io;
    const std::string errPath = io / "err";
    // Everything the child needs is made before the fork.
    std::vector<std::string> argStrings = CliCommand(args);
    const std::vector<char*> argv = PointersTo(argStrings);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        envStrings.emplace_back(*e);
    }
    envStrings.insert(envStrings.end(), options.environment.begin(), options.environment.end());
    const std::vector<char*> envp = PointersTo(envStrings);

    int pipeFds[2] = {-1, -1};
    const bool piped = options.stdoutPath.empty();
    // O_CLOEXEC closes both pipe ends at exec, but the copy that dup2 puts on descriptor 1 lacks
    // the flag and stays open as the child's stdout.
    if (piped && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return {};
    }
    // Closing before the fork leaves no process holding the reading end, so a write to stdout
    // fails. The -1 makes the parent skip the drain loop.
    if (options.closedStdout) {
        ::close(pipeFds[0]);
        pipeFds[0] = -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A test runner may ignore or block these; the child starts as from a shell.
        for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
            std::signal(s, SIG_DFL);
        }
        // The signal mask survives exec, so an inherited block would otherwise hold in kelvane-cli
        // too.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // Limits are set in the child, leaving the test runner's own alone. Exit codes tell setup
        // failures apart: 120 for a limit, 121 for the descriptors, 122 for exec.
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{value, value};
            if (::setrlimit(resource, &limit) != 0) {
                ::_exit(120);
            }
        }
        const int in = ::open(options.stdinPath.c_str(), O_RDONLY);
        const int out =
            piped ? pipeFds[1]
                  : ::open(options.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0) {
            ::_exit(121);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(122);
    }
    CliResult r;
    // While the parent held this end open, read would never report end of file.
    if (piped) {
        ::close(pipeFds[1]);
    }
    if (pid < 0) {
        return r;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    bool timedOut = false;
    // Draining comes before waiting because a child that fills the pipe blocks until someone
    // reads. stderr goes to a file and needs no such care.
    if (pipeFds[0] >= 0) {
        char buffer[65536];
        while (true) {
            // The remaining time is computed anew each round, so waits do not add up past the
            // deadline. It is held at 0 or above because a negative timeout makes poll wait
            // indefinitely.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd p{pipeFds[0], POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready == 0) {
                timedOut = true;
                break;
            }
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            r.out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(pipeFds[0]);
    }
    int status = 0;
    while (true) {
        // After a kill, a blocking waitpid reaps the child and collects its status, which normally
        // gives exitCode -1 and signal SIGKILL.
        if (timedOut) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
        timedOut = std::chrono::steady_clock::now() > deadline;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.err = Slurp(errPath);
    if (timedOut) {
        r.err += "\n(killed: it ran past " + std::to_string(options.timeoutSeconds) + " s)";
    }
    return r;
}

bool HaveProgram(const std::string& name) {
    std::string command("command -v ");
    command.append(Quote(name)).append(" >/dev/null 2>&1");
    return RunShell(command);
}

bool RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
