// Running the built kelvane-cli from a test: its exit code, stdout and stderr.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs kelvane-cli with args (no shell interpretation of their contents) and
// no standard input.
CliResult RunCli(const std::vector<std::string>& args);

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
