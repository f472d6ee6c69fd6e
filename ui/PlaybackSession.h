// PlaybackSession: which sound plays, the life of the buffer it plays from,
// and the rules of the player's end-of-playback notice (MM_WOM_DONE).
//
// One sound plays at a time, from Buffer(), which the player reads until
// its Stop has returned; the buffer is released only after that: when
// Done() reports the player's MM_WOM_DONE, or on End() (closing, teardown).
// A sound asked for while another plays waits until Done() has released the
// other's buffer. States, whatever sound plays:
//   Idle      no buffer;
//   Playing   a buffer the player reads;
//   Stopping  a buffer, the device stopped, waiting for MM_WOM_DONE.
// Every change of state calls Changed; Started and Stopped tell when the
// heard sound begins and ends (for a cursor that follows it).
//
// The samples come from SamplesOf at the moment a sound starts, so a sound
// that waited plays what it holds then. The player is reached through
// Output, so the session runs without a window or a device in tests.
// UI thread only.
#pragma once

#include "system/FileError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class PlaybackSession {
public:
    // The sounds that can be played.
    enum class Sound { Bearer, Modulation, Result };
    enum class State { Idle, Playing, Stopping };

    // What the player is asked to do.
    class Output {
    public:
        virtual ~Output() = default;
        // Plays count samples, channels interleaved, at rate; on success
        // exactly one Done() follows, after the sound's end or after Stop.
        virtual Result<void> Start(const std::int16_t* samples, std::int32_t count,
                                   std::int32_t channels, std::int32_t rate) = 0;
        // Ends the sound at once; once it has returned the buffer is free.
        virtual void Stop() = 0;
        virtual bool IsPlaying() const = 0;
        // Drops a Done() of the closed playback that has not arrived yet.
        virtual void ForgetDone() = 0;
    };

    struct Samples {
        std::vector<std::int16_t> samples; // channels interleaved
        std::int32_t rate = 0;
        // The sound's sample that samples[0] is: a part played from a
        // position on.
        std::int64_t first = 0;
        std::int32_t channels = 1;
    };
    // A sound's samples, or nothing when there is no sound to play.
    using SamplesOf = std::function<std::optional<Samples>(Sound)>;

    PlaybackSession(Output& output, SamplesOf samplesOf);
    ~PlaybackSession();
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    State GetState() const { return m_eState; }
    // The sound that plays, or that waits to play once the one before it
    // has stopped; none while idle or stopping.
    std::optional<Sound> PlayingSound() const;
    // The samples the player reads; null while idle.
    const std::vector<std::int16_t>* Buffer() const {
        return m_pBuffer ? &m_pBuffer->samples : nullptr;
    }
    // Where the buffer starts in its sound, in seconds; 0 while idle.
    double StartSeconds() const {
        return m_pBuffer && m_pBuffer->rate > 0
                   ? static_cast<double>(m_pBuffer->first) / m_pBuffer->rate
                   : 0.0;
    }
    // The sound whose buffer the player has, also after its natural end
    // until Done(); none while idle.
    std::optional<Sound> BufferSound() const { return m_pBuffer ? m_ePlaying : std::nullopt; }

    // Plays sound, after the one that plays has stopped. A refusal of the
    // player is returned; nothing to play is no error.
    Result<void> Play(Sound sound);
    // Playing -> Stopping, and nothing waits to play after it.
    void Stop();
    // The player's MM_WOM_DONE: back to Idle, then the sound that waited
    // starts (its refusal is returned).
    Result<void> Done();
    // Ends a playback at once and releases its buffer (closing, teardown).
    void End();

    std::function<void()> Changed;
    std::function<void(Sound)> Started;
    std::function<void()> Stopped;

private:
    void SetState(State state);
    void StopDevice();

    Output& m_Output;
    SamplesOf m_SamplesOf;
    State m_eState = State::Idle;
    // The samples handed to the player while a sound plays or stops; the
    // player reads them, so they never change or move until Stop.
    std::optional<Samples> m_pBuffer;
    // Whose samples m_pBuffer holds, and the sound asked for meanwhile.
    std::optional<Sound> m_ePlaying;
    std::optional<Sound> m_eNext;
};
