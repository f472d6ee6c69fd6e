#include "audio/SoundRequest.h"

std::int32_t DecideChannel(std::int32_t channels, const std::string& fileName,
                           std::int32_t& channel, const ChannelQuestion& question) {
    std::int32_t unremembered = 0;
    std::int32_t& remembered = question.remembered != nullptr ? *question.remembered : unremembered;
    if (channel >= 0) {
        remembered = channel;
        return remembered;
    }
    if (channels == 2 && question.chooseChannel) {
        question.chooseChannel(fileName, &remembered);
    } else {
        remembered = 0;
    }
    channel = remembered;
    return remembered;
}

// "Can not load " + name; nothing to show for a source without a name.
FileError CanNotLoad(const std::string& fileName, std::string detail, int osError) {
    FileError error;
    error.text = fileName.empty() ? std::string() : kCanNotLoadText + fileName;
    error.detail = std::move(detail);
    error.fileName = fileName;
    error.osError = osError;
    return error;
}

FileError SystemCanNotLoad(const std::string& fileName, int osError) {
    FileError error = SystemError("", fileName, osError);
    return CanNotLoad(fileName, error.detail, osError);
}

FileError Unsupported(const std::string& fileName, std::string detail) {
    return FileError{kUnsupportedFormatText, std::move(detail), fileName, 0};
}
