#include "ui/PlaybackControls.h"

#include "audio/SoundSamples.h"
#include "block/ScaledSamples.h"
#include "plot/TimeAxis.h"
#include "ui/Form1Widgets.h"
#include "ui/SignalImage.h"
#include "ui/StatusPanels.h"
#include "ui/TimeNavigator.h"
#include "ui/WindowPages.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>
#include <cmath>

PlaybackControls::PlaybackControls(QMainWindow& window, Form1Widgets& widgets, WindowPages& pages,
                                   TimeNavigator& navigator)
    : w(widgets), m_Pages(pages), m_Navigator(navigator), m_Output(&window),
      m_Session(m_Output, [this](Sound sound) { return SamplesOf(sound); }) {
    connect(w.BearerKey, &QShortcut::activated, this, [this] { Toggle(Sound::Bearer); });
    connect(w.ModulationKey, &QShortcut::activated, this, [this] { Toggle(Sound::Modulation); });
    connect(w.ResultKey, &QShortcut::activated, this, [this] { Toggle(Sound::Result); });
    m_Session.Changed = [this] { Changed(); };
    m_Session.Started = [this](Sound sound) {
        m_Pages.FollowPlayback(sound, SoundOf(sound), m_Session.StartSeconds());
    };
    m_Session.Stopped = [this] { m_Pages.StopCursor(); };
    m_Pages.Cursor().Moved = [this](double seconds) { ShowTime(seconds); };
    for (SignalImage* image : {w.Image1, w.Image2, w.Image3, w.Image4}) {
        connect(image, &SignalImage::Clicked, this, &PlaybackControls::SetPosition);
    }
}

PlaybackControls::~PlaybackControls() {
    // The player may still be reading the buffer, which goes with the window.
    m_Session.End();
}

std::pair<std::int64_t, std::int64_t> PlaybackControls::PlayedFrames(std::int64_t frames) const {
    // From the play position on, or the range Loop repeats; whole frames.
    const auto [from, to] = Range();
    const auto n = static_cast<double>(frames);
    const auto first = static_cast<std::int64_t>(std::clamp(std::floor(from * n), 0.0, n));
    const auto end = static_cast<std::int64_t>(std::clamp(std::ceil(to * n), 0.0, n));
    if (end - first >= 2) {
        return {first, end};
    }
    return {0, frames};
}

std::optional<PlaybackSession::Samples> PlaybackControls::SamplesOf(Sound sound) const {
    // The result is scaled to full range; an input plays at its own level.
    if (sound == Sound::Result) {
        return ResultSamples();
    }
    const std::shared_ptr<const Block> block = SoundOf(sound);
    if (!block) {
        return std::nullopt;
    }
    PlaybackSession::Samples samples{SoundSamples(*block), SoundRate(*block)};
    const auto [first, end] = PlayedFrames(block->GetSize());
    std::vector<std::int16_t>& values = samples.samples;
    values.erase(values.begin() + end, values.end());
    values.erase(values.begin(), values.begin() + first);
    samples.first = first;
    return samples;
}

std::optional<PlaybackSession::Samples> PlaybackControls::ResultSamples() const {
    const std::vector<const Block*> channels = ResultChannels();
    // The scale kept beside the result: no pass over all of it.
    const double peak = channels.empty() ? 0.0 : ResultPeak();
    // Silent, or not finite everywhere: no samples.
    if (!(peak > 0.0)) {
        return std::nullopt;
    }
    const Block& left = *channels.front();
    const auto [first, end] = PlayedFrames(left.GetSize());
    PlaybackSession::Samples samples;
    samples.samples.resize(static_cast<std::size_t>(end - first) * channels.size());
    ScaleResult16(channels, peak, first, static_cast<std::int32_t>(end - first),
                  samples.samples.data());
    samples.rate = SoundRate(left);
    samples.channels = static_cast<std::int32_t>(channels.size());
    samples.first = first;
    return samples;
}

void PlaybackControls::Play(Sound sound) {
    ShowFailure(m_Session.Play(sound));
}

void PlaybackControls::ShowFailure(const ::Result<void>& played) {
    if (!played) {
        w.StatusBar1->SetPanelText(2, "Can not play: " +
                                          QString::fromStdString(played.error().detail));
    }
}

void PlaybackControls::PlayOrStop() {
    if (Buffer()) {
        // Playing or stopping: the buffer goes and the caption comes back
        // when the player's MM_WOM_DONE arrives; nothing starts after it.
        m_Session.Stop();
        return;
    }
    PlayResult();
}

void PlaybackControls::Toggle(Sound sound) {
    if (PlayingSound() == sound) {
        PlayOrStop();
        return;
    }
    if (sound == Sound::Result) {
        // As Play does, but the sound that plays goes on during the morph.
        if (!Buffer()) {
            PlayOrStop();
        } else {
            PlayResult();
        }
        return;
    }
    Play(sound);
}

void PlaybackControls::Done() {
    // Playing (not stopping) when the notice comes: the sound ended by
    // itself, and Loop plays its range again.
    const bool ended = m_Session.GetState() == PlaybackSession::State::Playing;
    const std::optional<Sound> sound = m_Session.BufferSound();
    ShowFailure(m_Session.Done());
    if (ended && sound && w.LoopCheckBox->isChecked() &&
        m_Session.GetState() == PlaybackSession::State::Idle) {
        m_bLoopRepeat = true;
        Play(*sound);
        m_bLoopRepeat = false;
    }
    if (const std::string broken = PlaybackFailure(); !broken.empty()) {
        w.StatusBar1->SetPanelText(2, "Playback stopped: " + QString::fromStdString(broken));
    }
}

void PlaybackControls::Changed() {
    const PlaybackSession::State state = m_Session.GetState();
    w.PlayButton->setText(state == PlaybackSession::State::Idle ? "&Play" : "Sto&p");
    w.Morph1->setEnabled(state != PlaybackSession::State::Playing);
    UpdatePlayButton();
}

void PlaybackControls::UpdateCommands() {
    const bool bearer = SoundOf(Sound::Bearer) != nullptr;
    const bool modulation = SoundOf(Sound::Modulation) != nullptr;
    w.PlayBearer1->setEnabled(bearer);
    w.PlayModulation1->setEnabled(modulation);
    // A key without a sound leaves Space to the page's buttons.
    w.BearerKey->setEnabled(bearer);
    w.ModulationKey->setEnabled(modulation);
    w.ResultKey->setEnabled(SoundOf(Sound::Result) != nullptr);
    UpdatePlayButton();
}

void PlaybackControls::UpdatePlayButton() {
    // "Sto&p" stops any sound that plays, also while there is no result.
    w.PlayButton->setEnabled(SoundOf(Sound::Result) != nullptr || Buffer() != nullptr);
}

void PlaybackControls::SetPosition(double fraction) {
    m_dPlayFraction = std::clamp(fraction, 0.0, 1.0);
    ShowPosition();
}

void PlaybackControls::ShowPosition() {
    if (!Buffer()) {
        ShowTime(m_dPlayFraction * m_Navigator.Seconds());
    }
}

std::pair<double, double> PlaybackControls::Range() const {
    double from = m_dPlayFraction;
    double to = 1.0;
    if (w.LoopCheckBox->isChecked()) {
        const TimeSpan& span = m_Navigator.Span();
        to = span.last;
        if (m_bLoopRepeat || from < span.first || from >= span.last) {
            from = span.first;
        }
    }
    // A position at the very end plays from the start.
    if (to - from < 1e-9) {
        from = 0.0;
    }
    return {from, to};
}

void PlaybackControls::ShowTime(double seconds) {
    const double total = m_Navigator.Seconds();
    w.PlayTimeLabel->setText(total > 0.0 || seconds > 0.0
                                 ? QString::fromStdString(TimeText(seconds, 1, total >= 60.0))
                                 : QString());
}
