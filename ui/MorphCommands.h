// MorphCommands: the morph as the window runs it: the Morph command and
// Auto Morph (on MorphRuns, in the background), what they morph, when they
// refuse, and the result they show.
//
// The Morph command asks for a missing bearer or modulation first (the load
// commands' dialogs) and refuses a modulation that cannot be morphed at the
// block sizes ("Modulation signal seems empty?"). It returns at once; until
// its result arrives the window paints and shows the progress (the status
// bar's "12 of 345" and a progress bar) but takes no command except Esc,
// which stops it ("Morph stopped"). The old result goes when it starts; its pictures stay
// until the new ones are drawn, and the new result comes to the front. A
// stopped command leaves no result; a failure is told in a box.
//
// Auto Morph (off at start): every change of the inputs (a finished stroke,
// a loaded .mix file, a new sound, another block size, Stereo Result)
// starts the same morph in the background while the window stays usable;
// only the newest settings finish. When only the curves changed since the
// result shown was made, it morphs only the frames whose mix values
// changed and writes them into that result (which stays the one result,
// bit for bit what a whole morph would make); its picture and scale follow
// from the changed part (the pyramid and the pieces' extremes kept beside
// each channel). Its result leaves the active page alone,
// as the user may be drawing on it; a stopped one changes nothing. It does
// not ask for missing sounds (it waits for both) and tells a refusal or a
// failure in the status bar instead of a box. The sounds and curves are
// shared, immutable blocks, so a worker that still reads one keeps it alive.
//
// Stereo Result (off at start): a two-channel bearer is morphed channel by
// channel into a two-channel result scaled as one (morph/ChannelMorph.h),
// drawn as two pictures. Frequency-True Placement (off at start) places the
// modulation's spectrum by frequency (morph/Placement.h), with each sound's
// own sample rate; a change of it is a change of the inputs. A result made
// from other inputs than the window's is out of date: its title says so
// ("Result (out of date)"). One made from a bearer of another length is not
// on the time scale of the pictures beside it: it is drawn faded, and its
// title says so and gives its length ("Result (out of date: from a bearer
// of 6:22.045)").
//
// Talks with TForm1 both ways: TForm1 hands it the Morph command and every
// change of the inputs; it reads the sounds from InputSounds (and loads a
// missing one there) and the curves from MixFunctions, and calls
// ResultShown when the result on the Result page changed, so that the
// window updates its play commands, and PlayResult when a command started
// by Play has ended. UI thread only; lives with the window.
#pragma once

#include "block/Block.h"
#include "morph/Morph.h"
#include "ui/MorphRuns.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Dialogs;
class InputSounds;
class MixFunctions;
class WindowPages;
struct Form1Widgets;

class MorphCommands : public QObject {
    Q_OBJECT
public:
    MorphCommands(Form1Widgets& widgets, Dialogs& dialogs, WindowPages& pages, InputSounds& inputs,
                  MixFunctions& mix);

    // The Morph command; false when it did not start (a sound is missing,
    // the modulation is refused, a morph runs). thenPlay: PlayResult once it
    // has ended.
    bool StartCommand(bool thenPlay = false);
    // The morph's inputs changed: an auto morph starts when it is on.
    void InputsChanged();
    void StopAuto();
    // Makes the result of an opened session again: the morph of the inputs
    // as they are, in the background, the Result page showing it runs (the
    // result there before goes). ResultRestored when it is shown; a change
    // that starts an auto morph, the Morph command or a refusal end it.
    void RestoreResult();

    bool CommandRunning() const { return m_Runs.CommandRunning(); }
    // An auto morph is waiting or running.
    bool AutoRunning() const { return m_Runs.AutoRunning(); }
    const MorphJob& Job() const { return m_Runs.Job(); }

    std::shared_ptr<const Block> Result() const;
    // A stereo result's right channel; null for a mono result.
    std::shared_ptr<const Block> ResultRight() const;
    // The result's one or two channels; none before the first morph.
    std::vector<const Block*> ResultChannels() const;
    // The channels' joint peak as ResultPeak gives it, from the extremes
    // kept beside them; 0 without a result.
    double ResultPeak() const;
    // Counts the results shown and the updates of one in place; 0 before
    // the first.
    std::uint64_t ResultVersion() const { return m_iResultVersion; }
    // The inputs or curves changed since the result was made.
    bool ResultOutOfDate() const;
    // The result is not as long as the bearer: the time scale is not its.
    bool ResultOffTimeline() const;

    // newResult: a result arrived (false: a command ended without one).
    std::function<void(bool newResult)> ResultShown;
    std::function<void()> PlayResult;
    std::function<void()> ResultRestored;

signals:
    // A morph pass began: pass counts from 0, frames is the engine's F.
    void Progress(int pass, int frames);

private:
    // What a result was made from: the sounds loaded, both block sizes, the
    // curves' version, whether it is stereo and how it is placed.
    struct Stamp {
        std::uint64_t sounds = 0;
        std::int32_t bearerBlock = 0;
        std::int32_t modulationBlock = 0;
        std::uint64_t mix = 0;
        bool stereo = false;
        bool frequencyTrue = false;
        bool operator==(const Stamp&) const = default;
    };
    Stamp CurrentStamp() const;
    // The curves a morph reads or a result was made from.
    struct Curves {
        std::shared_ptr<const Block> balance;
        std::shared_ptr<const Block> compression;
        bool operator==(const Curves&) const = default;
    };
    using Channels = std::vector<MorphJob::KeptChannel>;
    // The result can be brought up to date by morphing the frames whose mix
    // values changed: only the curves differ from those it was made from.
    bool ResultUpdatable() const;
    MorphSettings CurrentSettings() const;
    MorphJob::Inputs CurrentInputs(const MorphSettings& settings) const;
    // restoring: the morph makes an opened session's result.
    void StartAuto(bool restoring = false);
    // The restoring ends without a result: the Result page shows none.
    void EndRestoring();
    void CommandEnded(MorphStatus status, std::shared_ptr<const MorphJob::Made> made,
                      const QString& failure);
    void AutoCompleted(const MorphJob::Made& made, std::uint64_t mixVersion);
    // The patches of an auto morph written into the result.
    void UpdateResult(const MorphJob::Made& made);
    // The Result page's Save and File > Export Result.
    void EnableSave(bool enabled);
    void ShowProgress(int pass, int frames);
    void EndProgress();
    // Shows a new result of one or two channels; showPage: on the Result
    // page.
    void ShowResult(Channels channels, bool showPage);
    QString ResultTitle() const;

    Form1Widgets& w;
    Dialogs& m_Dialogs;
    WindowPages& m_Pages;
    InputSounds& m_Inputs;
    MixFunctions& m_Mix;
    MorphRuns m_Runs;

    Channels m_Result;
    // The result the Morph command replaces: its pictures stay until the
    // new ones are drawn.
    Channels m_Replaced;
    std::uint64_t m_iResultVersion = 0;
    // What the result was made from, what the morphs under way read, and
    // the curves the auto morph updates the result from (none: it makes a
    // new one).
    Curves m_ResultCurves;
    Curves m_CommandCurves;
    Curves m_AutoCurves;
    Curves m_AutoBase;
    // The mix functions' version the Morph command morphs, and whether Play
    // asked for the result once it arrives.
    std::uint64_t m_iCommandMix = 0;
    bool m_bPlayAfterMorph = false;
    bool m_bRestoring = false;
    Stamp m_CommandStamp;
    Stamp m_AutoStamp;
    Stamp m_ResultStamp;
};
