// Dialogs: every question the window asks the user, behind one interface.
//
// The window never opens a dialog itself; it asks a Dialogs. The program
// uses QtDialogs (file dialogs, message boxes, the channel chooser and the
// About box); tests install a scripted one that answers without a window.
// All calls are modal and return when the user has answered. UI thread only.
#pragma once

#include "system/FileError.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>

// What a file dialog looks like. filter is in Qt's form, "Wave files (*.wav)".
struct FileDialogSettings {
    QString title;
    QString filter;
    QString defaultSuffix;
    QString initialName;          // file name proposed by a save dialog
    bool overwritePrompt = false; // save: ask before replacing a file
    bool fileMustExist = false;   // open: only existing files
    // The kind of file ("sound", "mix", "result", "session"): the dialog
    // starts in the folder last used for that kind.
    QString kind;
    // The filter a save dialog starts with; empty: the first.
    QString selectedFilter;
};

// A file chosen in a save dialog and the filter it was chosen under (one of
// the settings' filters).
struct FileChoice {
    QString fileName;
    QString filter;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // The chosen file's name, or nothing when the user cancelled.
    virtual std::optional<QString> OpenFile(const FileDialogSettings& settings) = 0;
    virtual std::optional<QString> SaveFile(const FileDialogSettings& settings) = 0;
    // A save dialog that also says which filter was chosen; one that cannot
    // say gives the first of the settings' filters.
    virtual std::optional<FileChoice> SaveFileAs(const FileDialogSettings& settings) {
        const std::optional<QString> name = SaveFile(settings);
        if (!name) {
            return std::nullopt;
        }
        return FileChoice{*name, settings.filter.section(";;", 0, 0)};
    }
    // A box with the application's title and an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A box with the given title and an OK button.
    virtual void ShowError(const QString& text, const QString& title) = 0;
    // The same with detail (which file, the system's reason) as the box's
    // informative text; those that cannot show it show the box alone.
    virtual void ShowFailure(const QString& text, const QString& title, const QString& detail) {
        static_cast<void>(detail);
        ShowError(text, title);
    }
    // A Yes/No question; true for Yes.
    virtual bool AskYesNo(const QString& text, const QString& title) = 0;
    // The close question when work is not saved: Save Session..., Discard
    // or Cancel (also the answer of a box closed otherwise). One that cannot
    // offer the three asks Yes (Discard) or No (Cancel).
    enum class UnsavedAnswer { SaveSession, Discard, Cancel };
    virtual UnsavedAnswer AskUnsaved(const QString& text, const QString& title) {
        return AskYesNo(text, title) ? UnsavedAnswer::Discard : UnsavedAnswer::Cancel;
    }
    // Which channel of a two-channel file: stores 0 (left) or 1 (right)
    // through pChannel, whose value is the previous answer, or leaves it.
    virtual void ChooseChannel(const QString& fileName, std::int32_t* pChannel) = 0;
    // Which channel of a file with more than two, from a list; kind says
    // what the file is. The channel (0 first), or nothing: none was chosen
    // (one that cannot ask chooses none).
    virtual std::optional<std::int32_t>
    ChooseChannelAmong(const QString& fileName, const QString& kind, std::int32_t channels) {
        static_cast<void>(fileName);
        static_cast<void>(kind);
        static_cast<void>(channels);
        return std::nullopt;
    }
    virtual void ShowAbout() = 0;
    // A number between min and max with decimals digits, starting at
    // value; nothing when the user cancelled.
    virtual std::optional<double> AskNumber(const QString& title, const QString& label,
                                            double value, double min, double max, int decimals) = 0;
    // Opens a file or link with the desktop's handler; failures pass silently.
    virtual void OpenUrl(const QUrl& url) = 0;
    // Shows the local help page: in a browser, or where none opens it, in
    // the program's own help window.
    virtual void ShowHelp(const QString& page) { OpenUrl(QUrl::fromLocalFile(page)); }
};

// A failed read or write as the window shows it: a box titled "Error" with
// the error's text and its detail as informative text; nothing for an
// error without text.
inline void ShowFileError(Dialogs& dialogs, const FileError& error) {
    if (!error.text.empty()) {
        dialogs.ShowFailure(QString::fromStdString(error.text), "Error",
                            QString::fromStdString(error.detail));
    }
}
