// FileError and Result: what went wrong with a file, as a value.
//
// Reading, writing and playing return a Result; the front ends turn its
// error into what the user sees: the window a box titled "Error" with text
// (and detail as the box's informative text), kelvane-cli one line on
// stderr (CliLine). Plain values, any thread.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

struct FileError {
    // The message the window shows, e.g. "Can not load x.wav"; empty for a
    // failure the window passes over without a message (a file too short
    // to be a sound), which the command line still reports from detail.
    std::string text;
    // Why: the operating system's reason ("No such file or directory"), or
    // what in the file is refused ("24-bit samples"); may be empty.
    std::string detail;
    // The file concerned, as the user named it; may be empty.
    std::string fileName;
    // The errno behind detail, 0 when the reason is not the system's.
    int osError = 0;

    // One line for a terminal: text when it names the file, else the file
    // (when there is one) and the detail: "Can not load x.wav: No such
    // file or directory", "x.wav: 24-bit samples; ...".
    std::string CliLine() const;
};

// An error whose detail is the system's text for osError (strerror).
FileError SystemError(std::string text, std::string fileName, int osError);

// A value or the FileError that kept it from being made.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::move(value)) {}
    Result(FileError error) : m_v(std::move(error)) {}

    bool ok() const { return m_v.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() {
        assert(ok());
        return std::get<0>(m_v);
    }
    const T& value() const {
        assert(ok());
        return std::get<0>(m_v);
    }
    const FileError& error() const {
        assert(!ok());
        return std::get<1>(m_v);
    }

private:
    std::variant<T, FileError> m_v;
};

// A Result with nothing to return but success.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(FileError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }
    const FileError& error() const {
        assert(!ok());
        return *m_error;
    }

private:
    std::optional<FileError> m_error;
};
