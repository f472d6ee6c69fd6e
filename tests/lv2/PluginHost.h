// A minimal LV2 host for the plugin tests: loads the built kelvane.so
// through lv2_descriptor, as a host does, instantiates a plugin with a URID
// map, keeps its control values, and streams sounds through it in chunks of
// any size.
#pragma once

#include "lv2/Ports.h"

#include <lv2/core/lv2.h>

#include <cstdint>
#include <string>
#include <vector>

using Channels = std::vector<std::vector<float>>;

// The plugin library, loaded once for the test process.
const LV2_Descriptor* FindPlugin(const char* uri);

class Plugin {
public:
    // Fails the test (and leaves the instance null) when instantiate does.
    Plugin(const char* uri, kelvane_lv2::Layout layout, double rate = 48000.0);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool Valid() const { return m_Handle != nullptr; }
    float& Control(kelvane_lv2::Control c) { return m_Controls[c]; }
    float Latency() const { return m_Controls[kelvane_lv2::kLatency]; }

    // Auto Level and the ceiling off: the morph's own level, times Output
    // Gain.
    void Plain();

    // One run of n samples from sample offset of every channel (modulation:
    // one per sidechain).
    void Run(const Channels& bearer, const Channels& modulation, Channels& out, std::size_t offset,
             std::uint32_t n);

    // The whole sounds (all of equal length) in chunks of chunk samples;
    // before each chunk, beforeChunk(offset) may change the controls.
    template <typename F>
    Channels Stream(const Channels& bearer, const Channels& modulation, std::uint32_t chunk,
                    F beforeChunk) {
        Channels out(bearer.size(), std::vector<float>(bearer[0].size()));
        for (std::size_t offset = 0; offset < bearer[0].size(); offset += chunk) {
            beforeChunk(offset);
            const auto n =
                static_cast<std::uint32_t>(std::min<std::size_t>(chunk, bearer[0].size() - offset));
            Run(bearer, modulation, out, offset, n);
        }
        return out;
    }
    Channels Stream(const Channels& bearer, const Channels& modulation, std::uint32_t chunk) {
        return Stream(bearer, modulation, chunk, [](std::size_t) {});
    }

private:
    const LV2_Descriptor* m_pDescriptor;
    kelvane_lv2::Layout m_Layout;
    LV2_Handle m_Handle = nullptr;
    float m_Controls[kelvane_lv2::kControlCount];
};
