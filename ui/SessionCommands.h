// SessionCommands: sessions and recent files: File > Save Session and Open
// Session, a session dropped onto the window, and File > Recent Files.
//
// A session saved holds the window's sounds (with their channels), both
// block sizes, both curves, the view, Auto Morph and Stereo Result, and
// whether a result was shown (SessionFile.h). Opening one reads everything
// first, asking for a sound that has moved: a session that cannot be read,
// or a sound not found or not read, leaves the window as it was. Then the
// block sizes, the sounds, the curves, the view and the two Morph menu
// switches are put in place, and the undo history starts afresh; the
// window makes the result again (Opened). A session does not open while
// the Morph command runs. Every session saved or opened, and every sound
// and .mix file loaded, is a recent file; Recent Files lists them newest
// first ("(none)" before the first).
//
// Talks with TForm1 both ways: TForm1 hands it the commands; it asks TForm1
// through the hooks below for what belongs to the window's other rooms
// (whether a morph runs, stopping Auto Morph, loading a recent sound or
// .mix file the way the window's own commands do). UI thread only; lives
// with the window.
#pragma once

#include "ui/SessionFile.h"
#include "ui/UserSettings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Dialogs;
class EditHistory;
class InputSounds;
class MixFunctions;
class QMimeData;
class TimeNavigator;
struct Form1Widgets;

class SessionCommands : public QObject {
    Q_OBJECT
public:
    SessionCommands(Form1Widgets& widgets, Dialogs& dialogs, InputSounds& inputs, MixFunctions& mix,
                    TimeNavigator& navigator, EditHistory& history, QObject* parent = nullptr);

    // The session the window would save now.
    Session Current() const;
    // False when nothing was saved (cancelled, or a failure shown).
    bool Save();
    void AskAndOpen();
    // False when it did not open, and nothing changed.
    bool Open(const QString& fileName);
    // The first session file among those dropped.
    static std::optional<QString> Dropped(const QMimeData* data);

    // A morph runs that a session must not disturb.
    std::function<bool()> Busy;
    // The window's state is about to be replaced: stop what runs on it.
    std::function<void()> Replacing;
    // The session is in place: the window's inputs changed.
    std::function<void(const Session&)> Opened;
    // The session the window shows now was saved.
    std::function<void()> Saved;
    // A result is shown.
    std::function<bool()> HasResult;
    // A recent sound or .mix file, to be loaded as its command loads it.
    std::function<void(const RecentFile&)> OpenRecentFile;

private:
    void FillRecentFiles();

    Form1Widgets& w;
    Dialogs& m_Dialogs;
    InputSounds& m_Inputs;
    MixFunctions& m_Mix;
    TimeNavigator& m_Navigator;
    EditHistory& m_History;
};
