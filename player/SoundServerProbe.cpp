/*
 * Tests whether a playback stream can be started, by walking through three stages: connect a
 * context, check the sample format, connect a stream. The two connects only begin the work, so
 * after each one RunUntil turns the library's main loop on the calling thread until the state
 * settles. Each stage returns its own failure text at once, and the owning pointers close whatever
 * was opened by then.
 */
#include "player/SoundServerProbe.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <memory>

namespace {

// A unique_ptr skips its deleter for a null pointer, so a failed creation needs no cleanup.
struct MainloopFree {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
// Dropping the reference alone does not end the connection, hence the disconnect first.
struct ContextFree {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};
struct StreamFree {
    void operator()(pa_stream* stream) const {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
};

using Clock = std::chrono::steady_clock;

// Runs the loop until settled() holds; false when the deadline came first or
// the loop failed.
template <typename Settled>
bool RunUntil(pa_mainloop* loop, Clock::time_point deadline, Settled settled) {
    // The state is tested before the clock, so a state already reached counts even when the
    // deadline has passed.
    while (!settled()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        // Microseconds, capped so that the value fits an int: with 250000 left, one round waits at
        // most 100000 and the loop then looks again.
        const int wait = static_cast<int>(std::min<long long>(left, 100000));
        // One iteration of the library's loop, which must go in this order; the state callbacks
        // and replies are handled in the dispatch.
        if (pa_mainloop_prepare(loop, wait) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

std::string FormatText(std::int16_t channels, std::int32_t sampleRate) {
    return "16-bit samples, " + std::to_string(channels) +
           (channels == 1 ? " channel, " : " channels, ") + std::to_string(sampleRate) + " Hz";
}

} // namespace

std::string ProbeSoundServer(std::int16_t channels, std::int32_t sampleRate,
                             std::chrono::milliseconds timeout) {
    // Both waits share this deadline: with a timeout of 3000 ms, a context that takes 2000 ms
    // leaves the stream 1000 ms.
    const Clock::time_point deadline = Clock::now() + timeout;
    const std::string waited = std::to_string(timeout.count()) + " ms";

    // Declared before the context and the stream because locals are destroyed in reverse: both
    // must be gone before the loop they run on.
    const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
    if (!loop) {
        return "the sound library could not start";
    }
    const std::unique_ptr<pa_context, ContextFree> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Kelvane"));
    if (!context) {
        return "the sound library could not start";
    }
    if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        return std::string("no sound server (") + pa_strerror(pa_context_errno(context.get())) +
               ")";
    }
    // Failure counts as settled too, so a refused connection ends the wait early; the state is
    // therefore read again afterwards.
    const auto contextSettled = [&] {
        const pa_context_state_t s = pa_context_get_state(context.get());
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
    };
    if (!RunUntil(loop.get(), deadline, contextSettled)) {
        return "the sound server did not answer within " + waited;
    }
    if (pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
        return std::string("no sound server (") + pa_strerror(pa_context_errno(context.get())) +
               ")";
    }

    pa_sample_spec sampleSpec{};
    sampleSpec.format = PA_SAMPLE_S16LE;
    sampleSpec.rate = static_cast<std::uint32_t>(std::max<std::int32_t>(sampleRate, 0));
    // Clamping keeps the narrowing from wrapping: 300 channels become 255, not 44. The check below
    // still tests the arguments as passed.
    sampleSpec.channels = static_cast<std::uint8_t>(std::clamp<std::int16_t>(channels, 0, 255));
    if (sampleRate <= 0 || channels <= 0 || channels > 255 || !pa_sample_spec_valid(&sampleSpec)) {
        return "the sound server does not take " + FormatText(channels, sampleRate);
    }
    const std::unique_ptr<pa_stream, StreamFree> stream(
        pa_stream_new(context.get(), "Kelvane probe", &sampleSpec, nullptr));
    if (!stream) {
        return "the sound server does not take " + FormatText(channels, sampleRate) + " (" +
               pa_strerror(pa_context_errno(context.get())) + ")";
    }
    // Corked and never written: the probe stays silent.
    if (pa_stream_connect_playback(stream.get(), nullptr, nullptr, PA_STREAM_START_CORKED, nullptr,
                                   nullptr) < 0) {
        return std::string("the sound server refused a stream (") +
               pa_strerror(pa_context_errno(context.get())) + ")";
    }
    const auto streamSettled = [&] {
        const pa_stream_state_t s = pa_stream_get_state(stream.get());
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
    };
    if (!RunUntil(loop.get(), deadline, streamSettled)) {
        return "the sound server did not start a stream within " + waited +
               " (is its session manager running?)";
    }
    if (pa_stream_get_state(stream.get()) != PA_STREAM_READY) {
        return std::string("the sound server refused a stream (") +
               pa_strerror(pa_context_errno(context.get())) + ")";
    }
    return {};
}
