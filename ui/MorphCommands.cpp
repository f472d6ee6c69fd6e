#include "ui/MorphCommands.h"

#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Form1Widgets.h"
#include "ui/InputSounds.h"
#include "ui/MixFunctions.h"
#include "ui/Readouts.h"
#include "ui/SignalImage.h"
#include "ui/StatusPanels.h"
#include "ui/TabSheet.h"
#include "ui/WindowPages.h"

#include <QAction>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr char kModulationEmpty[] = "Modulation signal seems empty?";

} // namespace

MorphCommands::MorphCommands(Form1Widgets& widgets, Dialogs& dialogs, WindowPages& pages,
                             InputSounds& inputs, MixFunctions& mix)
    : w(widgets), m_Dialogs(dialogs), m_Pages(pages), m_Inputs(inputs), m_Mix(mix) {
    connect(&m_Runs, &MorphRuns::Progress, this, &MorphCommands::ShowProgress);
    connect(&m_Runs, &MorphRuns::CommandEnded, this, &MorphCommands::CommandEnded);
    connect(&m_Runs, &MorphRuns::AutoCompleted, this,
            [this](std::shared_ptr<const MorphJob::Made> made, std::uint64_t mixVersion) {
                AutoCompleted(*made, mixVersion);
            });
    connect(&m_Runs, &MorphRuns::AutoRefused, this, [this] {
        EndProgress();
        EndRestoring();
        w.StatusBar1->SetPanelText(2, kModulationEmpty);
    });
    connect(&m_Runs, &MorphRuns::AutoFailed, this, [this](const QString& what) {
        EndProgress();
        EndRestoring();
        w.StatusBar1->SetPanelText(2, "Auto morph failed: " + what);
    });
    connect(w.AutoMorph1, &QAction::toggled, this, [this](bool checked) {
        if (checked) {
            StartAuto();
        } else {
            StopAuto();
        }
    });
    connect(w.StereoResult1, &QAction::toggled, this, &MorphCommands::InputsChanged);
    connect(w.FrequencyTrue1, &QAction::toggled, this, &MorphCommands::InputsChanged);
    connect(w.Size1ComboBox, &QComboBox::currentIndexChanged, this, &MorphCommands::InputsChanged);
    connect(w.Size2ComboBox, &QComboBox::currentIndexChanged, this, &MorphCommands::InputsChanged);
}

MorphSettings MorphCommands::CurrentSettings() const {
    MorphSettings settings;
    settings.bearerBlock = WindowPages::BlockSize(w.Size1ComboBox);
    settings.modulationBlock = WindowPages::BlockSize(w.Size2ComboBox);
    settings.placement =
        w.FrequencyTrue1->isChecked() ? SpectrumPlacement::Frequency : SpectrumPlacement::Bins;
    if (const std::shared_ptr<const Block>& modulation = m_Inputs.Modulation()) {
        settings.modulationDelta = modulation->Delta();
    }
    return settings;
}

std::shared_ptr<const Block> MorphCommands::Result() const {
    return m_Result.empty() ? nullptr : m_Result.front().samples;
}

std::shared_ptr<const Block> MorphCommands::ResultRight() const {
    return m_Result.size() == 2 ? m_Result.back().samples : nullptr;
}

double MorphCommands::ResultPeak() const {
    ValueExtremes joint;
    for (const MorphJob::KeptChannel& channel : m_Result) {
        joint.Add(channel.pieces.Whole());
    }
    return joint.Peak();
}

MorphJob::Inputs MorphCommands::CurrentInputs(const MorphSettings& settings) const {
    return m_Inputs.Inputs(std::make_shared<const Block>(m_Mix.Balance()),
                           std::make_shared<const Block>(m_Mix.Compression()), settings);
}

bool MorphCommands::StartCommand(bool thenPlay) {
    if (CommandRunning()) {
        return false;
    }
    if (!m_Inputs.Bearer()) {
        w.InputPageControl->setCurrentWidget(w.BearerTabSheet);
        if (!m_Inputs.Load(InputSounds::Sound::Bearer, std::nullopt)) {
            return false;
        }
    }
    if (!m_Inputs.Modulation()) {
        w.InputPageControl->setCurrentWidget(w.TuneTabSheet);
        if (!m_Inputs.Load(InputSounds::Sound::Modulation, std::nullopt)) {
            return false;
        }
    }
    const MorphSettings settings = CurrentSettings();
    if (m_Inputs.ModulationRefused(settings)) {
        m_Dialogs.ShowMessage(kModulationEmpty);
        return false;
    }
    // This morph takes the place of an auto morph under way.
    StopAuto();
    // A stroke under way ends here; the engine reads the functions as they are.
    m_Mix.EndStrokes();
    // The old result goes now; its pictures stay until the new ones are drawn.
    m_Replaced = std::exchange(m_Result, {});
    ++m_iResultVersion;
    m_iCommandMix = m_Mix.Version();
    m_CommandStamp = CurrentStamp();
    m_bPlayAfterMorph = thenPlay;
    MorphJob::Inputs inputs = CurrentInputs(settings);
    m_CommandCurves = {inputs.balance, inputs.compression};
    m_Runs.StartCommand(std::move(inputs));
    return true;
}

void MorphCommands::CommandEnded(MorphStatus status, std::shared_ptr<const MorphJob::Made> made,
                                 const QString& failure) {
    w.StatusBar1->SetPanelText(2, "");
    EndProgress();
    const bool completed =
        status == MorphStatus::Completed && made && !made->Update() && failure.isEmpty();
    if (completed) {
        m_Mix.MarkMorphed(m_iCommandMix);
        m_ResultStamp = m_CommandStamp;
        m_ResultCurves = m_CommandCurves;
        ShowResult(made->channels, true);
    } else {
        m_Pages.ShowResult(nullptr, nullptr, QString());
        EnableSave(false);
        if (ResultShown) {
            ResultShown(false);
        }
    }
    m_Replaced.clear();
    if (!failure.isEmpty()) {
        m_Dialogs.ShowMessage(failure == kMorphNoMemory ? kNoMemoryText : failure);
    } else if (status == MorphStatus::ModulationEmpty) {
        m_Dialogs.ShowMessage(kModulationEmpty);
    } else if (status == MorphStatus::Aborted) {
        w.StatusBar1->SetPanelText(2, "Morph stopped");
    }
    if (std::exchange(m_bPlayAfterMorph, false) && PlayResult) {
        PlayResult();
    }
}

void MorphCommands::AutoCompleted(const MorphJob::Made& made, std::uint64_t mixVersion) {
    w.StatusBar1->SetPanelText(2, "");
    EndProgress();
    // An update is made for the result as it was when the morph began;
    // another result since (none can come without stopping this morph)
    // would need a morph of its own.
    if (made.Update() &&
        (m_Result.size() != made.patches.size() || !(m_AutoBase == m_ResultCurves))) {
        StartAuto();
        return;
    }
    m_Mix.MarkMorphed(mixVersion);
    m_ResultStamp = m_AutoStamp;
    m_ResultCurves = m_AutoCurves;
    if (made.Update()) {
        UpdateResult(made);
    } else {
        // The page stays as it is: the user may be drawing on a curve.
        ShowResult(made.channels, false);
    }
    if (std::exchange(m_bRestoring, false) && ResultRestored) {
        ResultRestored();
    }
}

void MorphCommands::UpdateResult(const MorphJob::Made& made) {
    // The samples changed in any channel (the same in each: their patches
    // cover the same frames).
    std::vector<SampleRange> changed;
    for (std::size_t c = 0; c < m_Result.size(); ++c) {
        MorphJob::KeptChannel& channel = m_Result[c];
        const MorphPatch& patch = made.patches[c];
        ApplyPatch(patch, *channel.samples, channel.pieces);
        for (const PatchPart& part : patch.parts) {
            if (part.count > 0) {
                changed.push_back({part.first, part.first + part.count});
                channel.pyramid->Update(*channel.samples, static_cast<std::int32_t>(part.first),
                                        static_cast<std::int32_t>(part.first + part.count - 1));
            }
        }
    }
    // Nothing changed (the frames reading the points changed read others):
    // the result is the one it was, saved or not.
    if (!changed.empty()) {
        ++m_iResultVersion;
        m_Pages.ResultSamplesChanged(ResultTitle(), changed);
    } else {
        m_Pages.SetResultTitle(ResultTitle());
    }
    EnableSave(true);
    if (ResultShown) {
        ResultShown(true);
    }
}

void MorphCommands::ShowResult(Channels channels, bool showPage) {
    // The old result stays alive until its pictures have been replaced.
    const Channels previous = std::exchange(m_Result, std::move(channels));
    ++m_iResultVersion;
    const MorphJob::KeptChannel* right = m_Result.size() == 2 ? &m_Result.back() : nullptr;
    m_Pages.ShowResult(m_Result.front().samples.get(), right ? right->samples.get() : nullptr,
                       ResultTitle(), m_Result.front().pyramid, right ? right->pyramid : nullptr);
    if (showPage) {
        w.MixPageControl->setCurrentWidget(w.ResultTabSheet);
    }
    EnableSave(true);
    if (ResultShown) {
        ResultShown(true);
    }
}

void MorphCommands::EnableSave(bool enabled) {
    w.SaveButton->setEnabled(enabled);
    w.ExportResult1->setEnabled(enabled);
}

void MorphCommands::ShowProgress(int pass, int frames) {
    // The last pass only adds in the second half of the last frame.
    w.StatusBar1->SetPanelText(2, QString("%1 of %2").arg(std::min(pass + 1, frames)).arg(frames));
    w.MorphProgressBar->setRange(0, std::max(frames, 1));
    w.MorphProgressBar->setValue(std::min(pass + 1, frames));
    w.MorphProgressBar->setVisible(true);
    emit Progress(pass, frames);
}

void MorphCommands::EndProgress() {
    w.MorphProgressBar->setVisible(false);
    w.MorphProgressBar->reset();
}

std::vector<const Block*> MorphCommands::ResultChannels() const {
    std::vector<const Block*> channels;
    for (const MorphJob::KeptChannel& channel : m_Result) {
        channels.push_back(channel.samples.get());
    }
    return channels;
}

MorphCommands::Stamp MorphCommands::CurrentStamp() const {
    return {m_Inputs.Version(),
            WindowPages::BlockSize(w.Size1ComboBox),
            WindowPages::BlockSize(w.Size2ComboBox),
            m_Mix.Version(),
            m_Inputs.MorphsStereo(),
            w.FrequencyTrue1->isChecked()};
}

QString MorphCommands::ResultTitle() const {
    if (ResultOffTimeline()) {
        const Block& result = *m_Result.front().samples;
        const double seconds = result.GetSize() * result.Delta();
        return QString("Result (out of date: from a bearer of %1)")
            .arg(TimeReadout(seconds, seconds));
    }
    return ResultOutOfDate() ? "Result (out of date)" : "Result";
}

bool MorphCommands::ResultOffTimeline() const {
    const std::shared_ptr<const Block>& bearer = m_Inputs.Bearer();
    if (m_Result.empty() || !bearer) {
        return false;
    }
    const Block& result = *m_Result.front().samples;
    const double seconds = result.GetSize() * result.Delta();
    const double ruler = bearer->GetSize() * bearer->Delta();
    // Half a sample apart or more.
    return std::fabs(seconds - ruler) >= 0.5 * bearer->Delta();
}

bool MorphCommands::ResultOutOfDate() const {
    return !m_Result.empty() && !(m_ResultStamp == CurrentStamp());
}

bool MorphCommands::ResultUpdatable() const {
    if (m_Result.empty() || !m_ResultCurves.balance || !m_ResultCurves.compression ||
        ResultOffTimeline()) {
        return false;
    }
    Stamp now = CurrentStamp();
    now.mix = m_ResultStamp.mix;
    return now == m_ResultStamp;
}

void MorphCommands::InputsChanged() {
    if (!m_Result.empty()) {
        m_Pages.SetResultTitle(ResultTitle(), ResultOffTimeline());
    }
    if (w.AutoMorph1->isChecked()) {
        StartAuto();
    }
}

void MorphCommands::StartAuto(bool restoring) {
    // The Morph command runs; its result will be the newest.
    if (CommandRunning()) {
        return;
    }
    // Without both sounds it waits for them; it never asks.
    if (!m_Inputs.Bearer() || !m_Inputs.Modulation()) {
        StopAuto();
        return;
    }
    const MorphSettings settings = CurrentSettings();
    if (m_Inputs.ModulationRefused(settings)) {
        // Said once in the status bar, not in a box on every stroke.
        StopAuto();
        w.StatusBar1->SetPanelText(2, kModulationEmpty);
        return;
    }
    // A newer morph makes another result than the session's.
    if (m_bRestoring && !restoring) {
        EndRestoring();
    }
    w.StatusBar1->SetPanelText(2, "");
    m_AutoStamp = CurrentStamp();
    MorphJob::Inputs inputs = CurrentInputs(settings);
    m_AutoCurves = {inputs.balance, inputs.compression};
    m_AutoBase = {};
    if (!restoring && ResultUpdatable()) {
        m_AutoBase = m_ResultCurves;
        inputs.balanceBefore = m_AutoBase.balance;
        inputs.compressionBefore = m_AutoBase.compression;
    }
    m_Runs.StartAuto(std::move(inputs), m_Mix.Version());
    m_bRestoring = restoring;
}

void MorphCommands::StopAuto() {
    m_Runs.StopAuto();
    EndRestoring();
    w.StatusBar1->SetPanelText(2, "");
    if (!CommandRunning()) {
        EndProgress();
    }
}

void MorphCommands::RestoreResult() {
    if (CommandRunning() || !m_Inputs.Bearer() || !m_Inputs.Modulation()) {
        return;
    }
    // The result shown belongs to the work before the session; it goes
    // once its pictures are gone.
    const Channels previous = std::exchange(m_Result, {});
    ++m_iResultVersion;
    m_Pages.ShowResult(nullptr, nullptr, QString());
    EnableSave(false);
    if (ResultShown) {
        ResultShown(false);
    }
    StartAuto(true);
    if (m_bRestoring) {
        w.Image3->ShowNoSignal("Result (morphing...)");
    }
}

void MorphCommands::EndRestoring() {
    if (std::exchange(m_bRestoring, false) && m_Result.empty()) {
        w.Image3->ShowNoSignal();
    }
}
