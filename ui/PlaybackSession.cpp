#include "ui/PlaybackSession.h"

#include <utility>

PlaybackSession::PlaybackSession(Output& output, SamplesOf samplesOf)
    : m_Output(output), m_SamplesOf(std::move(samplesOf)) {}

PlaybackSession::~PlaybackSession() {
    // The player may still be reading the buffer, which goes with the session.
    if (m_pBuffer) {
        m_Output.Stop();
        m_Output.ForgetDone();
    }
}

std::optional<PlaybackSession::Sound> PlaybackSession::PlayingSound() const {
    if (m_eNext) {
        return m_eNext;
    }
    if (m_eState == State::Playing && m_Output.IsPlaying()) {
        return m_ePlaying;
    }
    return std::nullopt;
}

void PlaybackSession::SetState(State state) {
    m_eState = state;
    if (Changed) {
        Changed();
    }
}

void PlaybackSession::StopDevice() {
    m_Output.Stop();
    if (Stopped) {
        Stopped();
    }
}

Result<void> PlaybackSession::Play(Sound sound) {
    if (m_pBuffer) {
        // The player still reads the buffer of the sound that plays: that
        // one stops, and this one starts when Done() has released it.
        m_eNext = sound;
        StopDevice();
        SetState(State::Stopping);
        return {};
    }
    std::optional<Samples> samples = m_SamplesOf(sound);
    if (!samples) {
        return {};
    }
    m_pBuffer = std::move(samples);
    const Result<void> started = m_Output.Start(
        m_pBuffer->samples.data(), static_cast<std::int32_t>(m_pBuffer->samples.size()),
        m_pBuffer->channels, m_pBuffer->rate);
    if (!started) {
        m_pBuffer.reset();
        return started;
    }
    m_ePlaying = sound;
    SetState(State::Playing);
    if (Started) {
        Started(sound);
    }
    return {};
}

void PlaybackSession::Stop() {
    m_eNext.reset();
    if (!m_pBuffer) {
        return;
    }
    // The buffer goes when the player's MM_WOM_DONE arrives.
    StopDevice();
    SetState(State::Stopping);
}

Result<void> PlaybackSession::Done() {
    if (!m_pBuffer) {
        return {};
    }
    const std::optional<Sound> next = std::exchange(m_eNext, std::nullopt);
    // After a natural end this closes the device; after Stop it does nothing.
    StopDevice();
    m_pBuffer.reset();
    m_ePlaying.reset();
    SetState(State::Idle);
    return next ? Play(*next) : Result<void>();
}

void PlaybackSession::End() {
    m_eNext.reset();
    if (!m_pBuffer) {
        return;
    }
    StopDevice();
    // The notice of this playback must not end a later one.
    m_Output.ForgetDone();
    m_pBuffer.reset();
    m_ePlaying.reset();
    SetState(State::Idle);
}
