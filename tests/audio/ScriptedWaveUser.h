// A WaveUser for tests: answers the channel question from a script and
// records every question and message.
#pragma once

#include "audio/WaveUser.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class ScriptedWaveUser final : public WaveUser {
public:
    // An answer that closes the dialog without choosing.
    static constexpr std::int32_t kNoAnswer = -1;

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

    void ChooseChannel(const std::string& fileName, std::int32_t* pChannel) override {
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
    void ShowError(const std::string& text, const std::string& title) override {
        messages.push_back({text, title});
    }
};
