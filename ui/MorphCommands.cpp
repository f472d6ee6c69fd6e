#include "ui/MorphCommands.h"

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
            [this](std::shared_ptr<const Block> result, std::uint64_t mixVersion,
                   std::shared_ptr<const Block> right) {
                w.StatusBar1->SetPanelText(2, "");
                EndProgress();
                m_Mix.MarkMorphed(mixVersion);
                m_ResultStamp = m_AutoStamp;
                // The page stays as it is: the user may be drawing on a curve.
                ShowResult(std::move(result), false, std::move(right));
                if (std::exchange(m_bRestoring, false) && ResultRestored) {
                    ResultRestored();
                }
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
    m_pReplacedResult = std::move(m_pResult);
    m_pReplacedResultRight = std::move(m_pResultRight);
    m_iCommandMix = m_Mix.Version();
    m_CommandStamp = CurrentStamp();
    m_bPlayAfterMorph = thenPlay;
    m_Runs.StartCommand(CurrentInputs(settings));
    return true;
}

void MorphCommands::CommandEnded(MorphStatus status, std::shared_ptr<const Block> result,
                                 const QString& failure, std::shared_ptr<const Block> right) {
    w.StatusBar1->SetPanelText(2, "");
    EndProgress();
    const bool completed = status == MorphStatus::Completed && result && failure.isEmpty();
    if (completed) {
        m_Mix.MarkMorphed(m_iCommandMix);
        m_ResultStamp = m_CommandStamp;
        ShowResult(std::move(result), true, std::move(right));
    } else {
        m_Pages.ShowResult(nullptr, nullptr, QString());
        EnableSave(false);
        if (ResultShown) {
            ResultShown(false);
        }
    }
    m_pReplacedResult.reset();
    m_pReplacedResultRight.reset();
    if (!failure.isEmpty()) {
        m_Dialogs.ShowMessage(failure == kMorphNoMemory ? "Not enough memory for this command."
                                                        : failure);
    } else if (status == MorphStatus::ModulationEmpty) {
        m_Dialogs.ShowMessage(kModulationEmpty);
    } else if (status == MorphStatus::Aborted) {
        w.StatusBar1->SetPanelText(2, "Morph stopped");
    }
    if (std::exchange(m_bPlayAfterMorph, false) && PlayResult) {
        PlayResult();
    }
}

void MorphCommands::ShowResult(std::shared_ptr<const Block> result, bool showPage,
                               std::shared_ptr<const Block> right) {
    // The old result stays alive until its pictures have been replaced.
    const std::shared_ptr<const Block> previous = std::exchange(m_pResult, std::move(result));
    const std::shared_ptr<const Block> previousRight =
        std::exchange(m_pResultRight, std::move(right));
    m_Pages.ShowResult(m_pResult.get(), m_pResultRight.get(), ResultTitle());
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
    if (m_pResult) {
        channels.push_back(m_pResult.get());
        if (m_pResultRight) {
            channels.push_back(m_pResultRight.get());
        }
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
        const double seconds = m_pResult->GetSize() * m_pResult->Delta();
        return QString("Result (out of date: from a bearer of %1)")
            .arg(TimeReadout(seconds, seconds));
    }
    return ResultOutOfDate() ? "Result (out of date)" : "Result";
}

bool MorphCommands::ResultOffTimeline() const {
    const std::shared_ptr<const Block>& bearer = m_Inputs.Bearer();
    if (!m_pResult || !bearer) {
        return false;
    }
    const double seconds = m_pResult->GetSize() * m_pResult->Delta();
    const double ruler = bearer->GetSize() * bearer->Delta();
    // Half a sample apart or more.
    return std::fabs(seconds - ruler) >= 0.5 * bearer->Delta();
}

bool MorphCommands::ResultOutOfDate() const {
    return m_pResult && !(m_ResultStamp == CurrentStamp());
}

void MorphCommands::InputsChanged() {
    if (m_pResult) {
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
    m_Runs.StartAuto(CurrentInputs(settings), m_Mix.Version());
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
    const std::shared_ptr<const Block> previous = std::exchange(m_pResult, nullptr);
    const std::shared_ptr<const Block> previousRight = std::exchange(m_pResultRight, nullptr);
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
    if (std::exchange(m_bRestoring, false) && !m_pResult) {
        w.Image3->ShowNoSignal();
    }
}
