// A channel question for tests: answers from a script and records every
// question, keeps the remembered channel as the window does, and records
// the messages the window would show for the failures handed to Record.
#pragma once

#include "audio/SoundRequest.h"
#include "system/FileError.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class ScriptedQuestion final {
public:
    // An answer that closes the dialog without choosing.
    static constexpr std::int32_t kNoAnswer = -1;
    static constexpr std::int32_t kCancelled = ChannelQuestion::kCancelled;

    struct Question {
        std::string fileName;
        std::int32_t previous; // the value the dialog opened with
    };
    struct Message {
        std::string text;
        std::string title;
    };

    std::deque<std::int32_t> answers; // used up in order; then kNoAnswer
    std::vector<Question> questions;
    std::vector<Message> messages;
    // The list question of files with more than two channels: its answers
    // (then kCancelled), and "file: kind: channels" for each question.
    std::deque<std::int32_t> listAnswers;
    std::vector<std::string> listQuestions;
    // The channel remembered between loads.
    std::int32_t remembered = 0;

    // The question for a read, asking this script; it must outlive the read.
    ChannelQuestion Asking() {
        ChannelQuestion question;
        question.remembered = &remembered;
        question.chooseChannel = [this](const std::string& fileName, std::int32_t* pChannel) {
            ChooseChannel(fileName, pChannel);
        };
        question.chooseAmong = [this](const std::string& fileName, const std::string& kind,
                                      std::int32_t channels) {
            return ChooseChannelAmong(fileName, kind, channels);
        };
        return question;
    }
    // A request that asks this script.
    SoundRequest Request(SoundRequest request = {}) {
        request.question = Asking();
        return request;
    }

    void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) {
        questions.push_back({fileName, *pChannel});
        std::int32_t answer = kNoAnswer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (answer != kNoAnswer) {
            *pChannel = answer;
        }
    }
    std::int32_t ChooseChannelAmong(const std::string& fileName, const std::string& kind,
                                    std::int32_t channels) {
        listQuestions.push_back(fileName + ": " + kind + ": " + std::to_string(channels));
        if (listAnswers.empty()) {
            return kCancelled;
        }
        const std::int32_t answer = listAnswers.front();
        listAnswers.pop_front();
        return answer;
    }
    // The box the window shows for a failed read or write: the text, titled
    // "Error"; none for an error without text.
    void Record(const FileError& error) {
        if (!error.text.empty()) {
            messages.push_back({error.text, "Error"});
        }
    }
    template <typename T>
    void Record(const Result<T>& result) {
        if (!result) {
            Record(result.error());
        }
    }
};
