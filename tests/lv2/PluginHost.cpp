#include "tests/lv2/PluginHost.h"

#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <map>

namespace {

using namespace kelvane_lv2;

// A known URI keeps its number, as emplace doesn't overwrite; new ones get 1, 2, 3 and so on,
// since LV2 reserves 0 for no URID.
LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& ids = *static_cast<std::map<std::string, LV2_URID>*>(handle);
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

} // namespace

const LV2_Descriptor* FindPlugin(const char* uri) {
    // Loaded once and never closed, so the descriptors returned stay valid for later callers.
    static void* library = dlopen(KELVANE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        ADD_FAILURE() << "cannot load " << KELVANE_LV2_BINARY << ": " << dlerror();
        return nullptr;
    }
    const auto descriptor =
        reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    if (descriptor == nullptr) {
        ADD_FAILURE() << "no lv2_descriptor in " << KELVANE_LV2_BINARY;
        return nullptr;
    }
    // The plugin ends its list with a null descriptor.
    for (std::uint32_t i = 0; const LV2_Descriptor* d = descriptor(i); ++i) {
        if (std::strcmp(d->URI, uri) == 0) {
            return d;
        }
    }
    ADD_FAILURE() << "no plugin " << uri;
    return nullptr;
}

Plugin::Plugin(const char* uri, Layout layout, double rate)
    : m_pDescriptor(FindPlugin(uri)), m_Layout(layout) {
    for (std::uint32_t c = 0; c < kControlCount; ++c) {
        m_Controls[c] = kRanges[c].fallback;
    }
    if (m_pDescriptor == nullptr) {
        return;
    }
    static std::map<std::string, LV2_URID> ids;
    static LV2_URID_Map map{&ids, Map};
    static const LV2_Feature mapFeature{LV2_URID__map, &map};
    static const LV2_Feature* const features[] = {&mapFeature, nullptr};
    m_Handle = m_pDescriptor->instantiate(m_pDescriptor, rate, KELVANE_LV2_BUNDLE, features);
    if (m_Handle == nullptr) {
        ADD_FAILURE() << "instantiate failed";
        return;
    }
    for (std::uint32_t c = 0; c < kControlCount; ++c) {
        m_pDescriptor->connect_port(
            m_Handle, ControlPort(layout, static_cast<kelvane_lv2::Control>(c)), &m_Controls[c]);
    }
    m_pDescriptor->activate(m_Handle);
}

Plugin::~Plugin() {
    if (m_Handle != nullptr) {
        // LV2 lets a plugin leave deactivate null.
        if (m_pDescriptor->deactivate != nullptr) {
            m_pDescriptor->deactivate(m_Handle);
        }
        m_pDescriptor->cleanup(m_Handle);
    }
}

void Plugin::Plain() {
    m_Controls[kAutoLevel] = 0.0f;
    m_Controls[kLimiter] = 0.0f;
}

void Plugin::Run(const Channels& bearer, const Channels& modulation, Channels& out,
                 std::size_t offset, std::uint32_t n) {
    ASSERT_TRUE(Valid());
    for (int c = 0; c < m_Layout.channels; ++c) {
        const auto i = static_cast<std::size_t>(c);
        m_pDescriptor->connect_port(m_Handle, BearerPort(m_Layout, c),
                                    const_cast<float*>(bearer[i].data() + offset));
        m_pDescriptor->connect_port(m_Handle, OutputPort(m_Layout, c), out[i].data() + offset);
    }
    for (int c = 0; c < m_Layout.sidechains; ++c) {
        m_pDescriptor->connect_port(
            m_Handle, SidechainPort(m_Layout, c),
            const_cast<float*>(modulation[static_cast<std::size_t>(c)].data() + offset));
    }
    m_pDescriptor->run(m_Handle, n);
}
