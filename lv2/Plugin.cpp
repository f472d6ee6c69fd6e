// The LV2 entry points: the descriptors of the mono plugin, the stereo
// plugin and the stereo plugin with a mono sidechain, over LiveMorph.
//
// Nothing throws across the C interface: instantiate turns any failure into
// a null instance, and run only reads the ports and calls LiveMorph, which
// allocates nothing. run flushes denormals for its own duration.
#include "lv2/LiveMorph.h"
#include "lv2/Ports.h"

#include <lv2/core/lv2.h>

#include <array>
#include <cmath>
#include <memory>
#include <new>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using namespace kelvane_lv2;

// Sets flush-to-zero and denormals-are-zero while it lives.
class DenormalsOff {
public:
#if defined(__SSE__)
    DenormalsOff() : m_Saved(_mm_getcsr()) {
        // Bit 15 (0x8000) flushes denormal results and bit 6 (0x0040) reads denormal operands as
        // zero. Or-ing them in keeps the host's rounding mode and exception masks.
        _mm_setcsr(m_Saved | 0x8040u);
    }
    ~DenormalsOff() {
        _mm_setcsr(m_Saved);
    }

private:
    unsigned m_Saved;
#endif
};

struct Instance {
    Instance(Layout layoutIn, double rate)
        : layout(layoutIn), morph(layoutIn.channels, layoutIn.sidechains, rate) {}

    const Layout layout;
    LiveMorph morph;
    std::array<const float*, LiveMorph::kMaxChannels> bearer{}, sidechain{};
    std::array<float*, LiveMorph::kMaxChannels> out{};
    // The kLatency slot stays null, because ConnectPort sends that port to latency instead.
    std::array<const float*, kControlCount> controls{};
    float* latency = nullptr;

    // The control's value, within its range; the default when unconnected
    // or not a number.
    double Value(Control c) const {
        const ControlRange& r = kRanges[c];
        const float* p = controls[c];
        if (p == nullptr || std::isnan(*p)) {
            return r.fallback;
        }
        // An infinity ends at the nearer limit. NaN has to be gone by here: fmax would drop it and
        // give the minimum, not the default.
        return std::fmin(std::fmax(*p, r.minimum), r.maximum);
    }

    LiveControls Read() const {
        LiveControls c;
        c.balance = Value(kBalance);
        c.compression = Value(kCompression);
        c.bearerBlock = LiveMorph::BlockSizeFor(Value(kBearerBlock));
        c.modulationBlock = LiveMorph::BlockSizeFor(Value(kModulationBlock));
        c.gainDb = Value(kGain);
        c.autoLevel = Value(kAutoLevel) > 0.5;
        c.limiter = Value(kLimiter) > 0.5;
        c.mix = Value(kMix) / 100.0;
        c.frequencyTrue = Value(kFrequencyTrue) > 0.5;
        c.enabled = Value(kEnabled) > 0.5;
        return c;
    }

    bool AudioConnected() const {
        for (int c = 0; c < layout.channels; ++c) {
            const auto i = static_cast<std::size_t>(c);
            if (bearer[i] == nullptr || out[i] == nullptr ||
                (c < layout.sidechains && sidechain[i] == nullptr)) {
                return false;
            }
        }
        return true;
    }
};

template <const Layout& L>
LV2_Handle Instantiate(const LV2_Descriptor*, double rate, const char*,
                       const LV2_Feature* const*) noexcept {
    if (!(rate >= 1.0 && rate <= 1e7)) {
        return nullptr;
    }
    try {
        auto instance = std::make_unique<Instance>(L, rate);
        return instance.release();
    } catch (...) {
        return nullptr;
    }
}

void ConnectPort(LV2_Handle handle, uint32_t port, void* data) noexcept {
    auto* self = static_cast<Instance*>(handle);
    const Layout l = self->layout;
    if (port < SidechainPort(l, 0)) {
        self->bearer[port - BearerPort(l, 0)] = static_cast<const float*>(data);
    } else if (port < OutputPort(l, 0)) {
        self->sidechain[port - SidechainPort(l, 0)] = static_cast<const float*>(data);
    } else if (port < ControlPort(l, kBalance)) {
        self->out[port - OutputPort(l, 0)] = static_cast<float*>(data);
    } else if (port == ControlPort(l, kLatency)) {
        self->latency = static_cast<float*>(data);
    } else if (port < PortCount(l)) {
        self->controls[port - ControlPort(l, kBalance)] = static_cast<const float*>(data);
    }
}

void Activate(LV2_Handle handle) noexcept {
    static_cast<Instance*>(handle)->morph.Reset();
}

void Run(LV2_Handle handle, uint32_t samples) noexcept {
    auto* self = static_cast<Instance*>(handle);
    // With an audio port unconnected nothing is processed and the stream does not advance, but the
    // latency is still reported.
    if (self->AudioConnected()) {
        const DenormalsOff denormalsOff;
        self->morph.Process(self->Read(), self->bearer.data(), self->sidechain.data(),
                            self->out.data(), samples);
    }
    // Read after Process, so that a change of block size begun in this run is already reported.
    if (self->latency != nullptr) {
        *self->latency = static_cast<float>(self->morph.Latency());
    }
}

void Cleanup(LV2_Handle handle) noexcept {
    delete static_cast<Instance*>(handle);
}

const void* ExtensionData(const char*) noexcept {
    return nullptr;
}

constexpr LV2_Descriptor kDescriptors[] = {
    {kMonoUri, Instantiate<kMono>, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData},
    {kStereoUri, Instantiate<kStereo>, ConnectPort, Activate, Run, nullptr, Cleanup, ExtensionData},
    {kStereoMonoUri, Instantiate<kStereoMono>, ConnectPort, Activate, Run, nullptr, Cleanup,
     ExtensionData},
};

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index < std::size(kDescriptors) ? &kDescriptors[index] : nullptr;
}
