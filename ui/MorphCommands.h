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
// only the newest settings finish. Its result leaves the active page alone,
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

    const std::shared_ptr<const Block>& Result() const { return m_pResult; }
    // A stereo result's right channel; null for a mono result.
    const std::shared_ptr<const Block>& ResultRight() const { return m_pResultRight; }
    // The result's one or two channels; none before the first morph.
    std::vector<const Block*> ResultChannels() const;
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
    MorphSettings CurrentSettings() const;
    MorphJob::Inputs CurrentInputs(const MorphSettings& settings) const;
    // restoring: the morph makes an opened session's result.
    void StartAuto(bool restoring = false);
    // The restoring ends without a result: the Result page shows none.
    void EndRestoring();
    void CommandEnded(MorphStatus status, std::shared_ptr<const Block> result,
                      const QString& failure, std::shared_ptr<const Block> right);
    // The Result page's Save and File > Export Result.
    void EnableSave(bool enabled);
    void ShowProgress(int pass, int frames);
    void EndProgress();
    // Shows a new result (right: its right channel, null when mono);
    // showPage: on the Result page.
    void ShowResult(std::shared_ptr<const Block> result, bool showPage,
                    std::shared_ptr<const Block> right);
    QString ResultTitle() const;

    Form1Widgets& w;
    Dialogs& m_Dialogs;
    WindowPages& m_Pages;
    InputSounds& m_Inputs;
    MixFunctions& m_Mix;
    MorphRuns m_Runs;

    std::shared_ptr<const Block> m_pResult;
    std::shared_ptr<const Block> m_pResultRight;
    // The result the Morph command replaces: its pictures stay until the
    // new ones are drawn.
    std::shared_ptr<const Block> m_pReplacedResult;
    std::shared_ptr<const Block> m_pReplacedResultRight;
    // The mix functions' version the Morph command morphs, and whether Play
    // asked for the result once it arrives.
    std::uint64_t m_iCommandMix = 0;
    bool m_bPlayAfterMorph = false;
    bool m_bRestoring = false;
    Stamp m_CommandStamp;
    Stamp m_AutoStamp;
    Stamp m_ResultStamp;
};
