#include "tests/cli/CliRun.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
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

bool HaveProgram(const std::string& name) {
    std::string command("command -v ");
    command.append(Quote(name)).append(" >/dev/null 2>&1");
    return RunShell(command);
}

bool RunShell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
