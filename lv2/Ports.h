// The plugins' URIs and ports, as kelvane.ttl declares them: the plugin and
// its tests number the ports from here.
//
// Audio ports come first, C of each kind (C = 1 mono, 2 stereo): the bearer
// inputs, the sidechain (modulation) inputs, the outputs; then the controls
// in the order of Control.
#pragma once

#include <cstdint>

namespace kelvane_lv2 {

inline constexpr const char* kMonoUri = "urn:kelvane:live:mono";
inline constexpr const char* kStereoUri = "urn:kelvane:live:stereo";

enum Control : std::uint32_t {
    kBalance,
    kCompression,
    kBearerBlock,
    kModulationBlock,
    kGain,
    kLimiter,
    kEnabled,
    kLatency, // output: the delay in samples
    kControlCount,
};

struct ControlRange {
    float minimum, fallback, maximum; // fallback: the default
};

// The input controls' ranges (kLatency: what it can report).
inline constexpr ControlRange kRanges[kControlCount] = {
    {1.0f, 3.0f, 5.0f},    {1.0f, 3.0f, 5.0f}, {64.0f, 1024.0f, 8192.0f}, {64.0f, 1024.0f, 8192.0f},
    {-60.0f, 0.0f, 24.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f},        {0.0f, 0.0f, 8191.0f},
};

constexpr std::uint32_t BearerPort(int channels, int c) {
    (void)channels;
    return static_cast<std::uint32_t>(c);
}
constexpr std::uint32_t SidechainPort(int channels, int c) {
    return static_cast<std::uint32_t>(channels + c);
}
constexpr std::uint32_t OutputPort(int channels, int c) {
    return static_cast<std::uint32_t>(2 * channels + c);
}
constexpr std::uint32_t ControlPort(int channels, Control control) {
    return static_cast<std::uint32_t>(3 * channels) + control;
}
constexpr std::uint32_t PortCount(int channels) {
    return ControlPort(channels, kControlCount);
}

} // namespace kelvane_lv2
