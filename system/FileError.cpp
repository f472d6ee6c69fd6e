#include "system/FileError.h"

#include <cstring>

std::string FileError::CliLine() const {
    const bool textNamesFile = !fileName.empty() && text.find(fileName) != std::string::npos;
    std::string line = textNamesFile || fileName.empty() ? text : fileName;
    if (!detail.empty()) {
        line += ": " + detail;
    } else if (!textNamesFile && !fileName.empty()) {
        line += ": " + text;
    }
    return line;
}

FileError SystemError(std::string text, std::string fileName, int osError) {
    FileError error;
    error.text = std::move(text);
    error.detail = std::strerror(osError);
    error.fileName = std::move(fileName);
    error.osError = osError;
    return error;
}
