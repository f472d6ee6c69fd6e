// The plugins' URIs and ports, as kelvane.ttl declares them: the plugin and
// its tests number the ports from here.
//
// Audio ports come first: the bearer inputs (one per channel), the sidechain
// (modulation) inputs, the outputs (one per channel); then the controls in
// the order of Control. The mono plugin has one of each, the stereo plugin
// two of each, the stereo plugin with a mono sidechain two bearers, one
// sidechain and two outputs.
#pragma once

#include <cstdint>

namespace kelvane_lv2 {

inline constexpr const char* kMonoUri = "urn:kelvane:live:mono";
inline constexpr const char* kStereoUri = "urn:kelvane:live:stereo";
inline constexpr const char* kStereoMonoUri = "urn:kelvane:live:stereo-mono";

// The controls after the audio ports. Auto Level, Mix and Frequency-True
// Placement came later and are numbered after Latency, so that the earlier
// ports keep their indices.
enum Control : std::uint32_t {
    kBalance,
    kCompression,
    kBearerBlock,
    kModulationBlock,
    kGain,
    kLimiter,
    kEnabled,
    kLatency, // output: the delay in samples
    kAutoLevel,
    kMix,
    kFrequencyTrue,
    kControlCount,
};

struct ControlRange {
    float minimum, fallback, maximum; // fallback: the default
};

// The input controls' ranges (kLatency: what it can report).
inline constexpr ControlRange kRanges[kControlCount] = {
    {1.0f, 3.0f, 5.0f},        {1.0f, 3.0f, 5.0f},    {64.0f, 1024.0f, 8192.0f},
    {64.0f, 1024.0f, 8192.0f}, {-60.0f, 0.0f, 24.0f}, {0.0f, 1.0f, 1.0f},
    {0.0f, 1.0f, 1.0f},        {0.0f, 0.0f, 8191.0f}, {0.0f, 1.0f, 1.0f},
    {0.0f, 100.0f, 100.0f},    {0.0f, 0.0f, 1.0f},
};

// The audio ports of one plugin.
struct Layout {
    int channels;   // bearer inputs, and outputs
    int sidechains; // sidechain inputs: channels, or 1 for all of them
};

inline constexpr Layout kMono{1, 1};
inline constexpr Layout kStereo{2, 2};
inline constexpr Layout kStereoMono{2, 1};

constexpr std::uint32_t BearerPort(Layout, int c) {
    return static_cast<std::uint32_t>(c);
}
constexpr std::uint32_t SidechainPort(Layout l, int c) {
    return static_cast<std::uint32_t>(l.channels + c);
}
constexpr std::uint32_t OutputPort(Layout l, int c) {
    return static_cast<std::uint32_t>(l.channels + l.sidechains + c);
}
constexpr std::uint32_t ControlPort(Layout l, Control control) {
    return static_cast<std::uint32_t>(2 * l.channels + l.sidechains) + control;
}
constexpr std::uint32_t PortCount(Layout l) {
    return ControlPort(l, kControlCount);
}

} // namespace kelvane_lv2
