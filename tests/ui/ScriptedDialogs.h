// A Dialogs that answers from a script instead of showing windows, and
// records every question it was asked. A question without a scripted
// answer is recorded as unanswered and cancelled, so a test that forgot one
// fails instead of hanging.
#pragma once

#include "ui/Dialogs.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <optional>

class ScriptedDialogs : public Dialogs {
public:
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<bool> yesNoAnswers;
    std::deque<UnsavedAnswer> unsavedAnswers;
    std::deque<std::optional<int>> channelAnswers;
    // The Save dialog's chosen filter, one per SaveFileAs (then the first).
    std::deque<QString> saveFilterAnswers;
    // The list of a file with more than two channels: "channels: <file>: <kind>: <n>".
    std::deque<std::optional<int>> channelListAnswers;
    std::deque<std::optional<double>> numberAnswers;

    QStringList asked;      // "open: <title>", "save: <title>", "channel: <file>", ...
    QStringList messages;   // ShowMessage texts
    QStringList errors;     // "<title>: <text>"
    QStringList details;    // the detail of each ShowFailure
    QStringList unanswered; // questions that had no scripted answer
    QList<QUrl> openedUrls;
    std::optional<FileDialogSettings> lastFileDialog;
    std::optional<int> channelOnEntry;

    std::optional<QString> OpenFile(const FileDialogSettings& settings) override {
        asked << "open: " + settings.title;
        lastFileDialog = settings;
        std::optional<QString> answer;
        Next(openAnswers, "open: " + settings.title, answer);
        return answer;
    }
    std::optional<QString> SaveFile(const FileDialogSettings& settings) override {
        asked << "save: " + settings.title;
        lastFileDialog = settings;
        std::optional<QString> answer;
        Next(saveAnswers, "save: " + settings.title, answer);
        return answer;
    }
    std::optional<FileChoice> SaveFileAs(const FileDialogSettings& settings) override {
        const std::optional<QString> name = SaveFile(settings);
        if (!name) {
            return std::nullopt;
        }
        QString filter = settings.filter.section(";;", 0, 0);
        if (!saveFilterAnswers.empty()) {
            filter = saveFilterAnswers.front();
            saveFilterAnswers.pop_front();
        }
        return FileChoice{*name, filter};
    }
    std::optional<std::int32_t> ChooseChannelAmong(const QString& fileName, const QString& kind,
                                                   std::int32_t channels) override {
        asked << "channels: " + fileName + ": " + kind + ": " + QString::number(channels);
        std::optional<int> answer;
        Next(channelListAnswers, "channels", answer);
        return answer;
    }
    void ShowMessage(const QString& text) override {
        asked << "message: " + text;
        messages << text;
    }
    void ShowError(const QString& text, const QString& title) override {
        asked << "error: " + text;
        errors << title + ": " + text;
    }
    void ShowFailure(const QString& text, const QString& title, const QString& detail) override {
        details << detail;
        ShowError(text, title);
    }
    bool AskYesNo(const QString& text, const QString& title) override {
        asked << "ask: " + title + ": " + text;
        if (yesNoAnswers.empty()) {
            unanswered << "ask: " + text;
            return false;
        }
        const bool answer = yesNoAnswers.front();
        yesNoAnswers.pop_front();
        return answer;
    }
    UnsavedAnswer AskUnsaved(const QString& text, const QString& title) override {
        asked << "unsaved: " + title + ": " + text;
        UnsavedAnswer answer = UnsavedAnswer::Cancel;
        Next(unsavedAnswers, "unsaved", answer);
        return answer;
    }
    void ChooseChannel(const QString& fileName, std::int32_t* pChannel) override {
        asked << "channel: " + fileName;
        channelOnEntry = *pChannel;
        std::optional<int> answer;
        if (Next(channelAnswers, "channel", answer) && answer) {
            *pChannel = *answer;
        }
    }
    void ShowAbout() override { asked << "about"; }
    std::optional<double> AskNumber(const QString& title, const QString&, double, double, double,
                                    int) override {
        asked << "number: " + title;
        std::optional<double> answer;
        Next(numberAnswers, "number: " + title, answer);
        return answer;
    }
    void OpenUrl(const QUrl& url) override { openedUrls << url; }

    void ClearRecords() {
        asked.clear();
        messages.clear();
        errors.clear();
        details.clear();
        unanswered.clear();
        openedUrls.clear();
    }

private:
    // Takes the next scripted answer; false (recorded) when there is none.
    template <typename T>
    bool Next(std::deque<T>& answers, const QString& what, T& answer) {
        if (answers.empty()) {
            unanswered << what;
            return false;
        }
        answer = std::move(answers.front());
        answers.pop_front();
        return true;
    }
};
