// The bundle as hosts read it, through lilv: the three plugins with what a
// host shows of them (names, maker, licence, version, the labels of Balance
// and Compression, the ports a host may leave unconnected), and their
// presets, which load as a host loads them and set the ports they name.
#include "tests/lv2/PluginHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using namespace kelvane_lv2;

constexpr const char* kDoap = "http://usefulinc.com/ns/doap#";

// A lilv world that knows the build tree's bundle and nothing else.
class World {
public:
    World() : m_pWorld(lilv_world_new()) {
        LilvNode* bundle = lilv_new_file_uri(m_pWorld, nullptr, KELVANE_LV2_BUNDLE);
        lilv_world_load_bundle(m_pWorld, bundle);
        lilv_node_free(bundle);
    }
    ~World() {
        for (LilvNode* n : m_Nodes) {
            lilv_node_free(n);
        }
        lilv_world_free(m_pWorld);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() const { return m_pWorld; }
    // A URI node that lives as long as the world.
    const LilvNode* Uri(const std::string& uri) {
        m_Nodes.push_back(lilv_new_uri(m_pWorld, uri.c_str()));
        return m_Nodes.back();
    }
    const LilvPlugin* Plugin(const char* uri) {
        return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_pWorld), Uri(uri));
    }
    // The first value of subject's property, as text; empty when none.
    std::string Get(const LilvNode* subject, const std::string& property) {
        LilvNode* value = lilv_world_get(m_pWorld, subject, Uri(property), nullptr);
        std::string text = value != nullptr ? lilv_node_as_string(value) : "";
        lilv_node_free(value);
        return text;
    }

private:
    LilvWorld* m_pWorld;
    std::vector<LilvNode*> m_Nodes;
};

struct Form {
    const char* uri;
    Layout layout;
};
constexpr Form kForms[] = {{kMonoUri, kMono}, {kStereoUri, kStereo}, {kStereoMonoUri, kStereoMono}};

LV2_URID Map(LV2_URID_Map_Handle handle, const char* uri) {
    auto& ids = *static_cast<std::map<std::string, LV2_URID>*>(handle);
    return ids.emplace(uri, static_cast<LV2_URID>(ids.size() + 1)).first->second;
}

TEST(LiveBundleTest, HostsSeeEachPluginWithItsMakerLicenceVersionAndLabels) {
    World world;
    std::set<std::string> names;
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.uri);
        const LilvPlugin* plugin = world.Plugin(form.uri);
        ASSERT_NE(plugin, nullptr);
        LilvNode* name = lilv_plugin_get_name(plugin);
        ASSERT_NE(name, nullptr);
        names.insert(lilv_node_as_string(name));
        lilv_node_free(name);
        EXPECT_EQ(lilv_plugin_get_num_ports(plugin), PortCount(form.layout));

        // The maker and the project, as hosts look them up.
        LilvNode* author = lilv_plugin_get_author_name(plugin);
        ASSERT_NE(author, nullptr);
        EXPECT_EQ(std::string(lilv_node_as_string(author)), "The Kelvane developers");
        lilv_node_free(author);
        LilvNode* project = lilv_plugin_get_project(plugin);
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(world.Get(project, std::string(kDoap) + "name"), "Kelvane Live");
        EXPECT_FALSE(world.Get(project, std::string(kDoap) + "shortdesc").empty());
        lilv_node_free(project);
        const LilvNode* self = lilv_plugin_get_uri(plugin);
        EXPECT_EQ(world.Get(self, std::string(kDoap) + "license"),
                  "http://opensource.org/licenses/isc");
        // A release by LV2's rule: minor and micro versions even, the minor
        // one not 0.
        const std::string minor = world.Get(self, LV2_CORE__minorVersion);
        const std::string micro = world.Get(self, LV2_CORE__microVersion);
        ASSERT_FALSE(minor.empty());
        ASSERT_FALSE(micro.empty());
        EXPECT_GT(std::stoi(minor), 0);
        EXPECT_EQ(std::stoi(minor) % 2, 0) << minor;
        EXPECT_EQ(std::stoi(micro) % 2, 0) << micro;

        // What 1, 3 and 5 mean.
        const std::map<std::string, std::map<float, std::string>> labels = {
            {"balance",
             {{1.0f, "Bearer's level"}, {3.0f, "Halfway"}, {5.0f, "Modulation's level"}}},
            {"compression",
             {{1.0f, "Bearer's shape"}, {3.0f, "Modulation's shape"}, {5.0f, "Exaggerated"}}},
        };
        for (const auto& [symbol, expected] : labels) {
            LilvNode* s = lilv_new_string(world.get(), symbol.c_str());
            const LilvPort* p = lilv_plugin_get_port_by_symbol(plugin, s);
            lilv_node_free(s);
            ASSERT_NE(p, nullptr) << symbol;
            std::map<float, std::string> found;
            LilvScalePoints* points = lilv_port_get_scale_points(plugin, p);
            LILV_FOREACH(scale_points, i, points) {
                const LilvScalePoint* point = lilv_scale_points_get(points, i);
                found[lilv_node_as_float(lilv_scale_point_get_value(point))] =
                    lilv_node_as_string(lilv_scale_point_get_label(point));
            }
            lilv_scale_points_free(points);
            EXPECT_EQ(found, expected) << symbol;
        }
        // The ports that came after the first release may be left
        // unconnected by hosts that know the plugin from then.
        for (const Control c : {kAutoLevel, kMix, kFrequencyTrue}) {
            const LilvPort* p = lilv_plugin_get_port_by_index(plugin, ControlPort(form.layout, c));
            ASSERT_NE(p, nullptr);
            EXPECT_TRUE(lilv_port_has_property(plugin, p, world.Uri(LV2_CORE__connectionOptional)));
        }
    }
    EXPECT_EQ(names.size(), std::size(kForms));
}

TEST(LiveBundleTest, PresetsLoadAndSetThePortsTheyName) {
    World world;
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map{&ids, Map};
    std::set<std::string> firstLabels;
    for (const Form& form : kForms) {
        SCOPED_TRACE(form.uri);
        const LilvPlugin* plugin = world.Plugin(form.uri);
        ASSERT_NE(plugin, nullptr);
        LilvNodes* presets = lilv_plugin_get_related(plugin, world.Uri(LV2_PRESETS__Preset));
        ASSERT_NE(presets, nullptr);
        std::set<std::string> labels;
        LILV_FOREACH(nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            lilv_world_load_resource(world.get(), preset);
            std::unique_ptr<LilvState, decltype(&lilv_state_free)> state(
                lilv_state_new_from_world(world.get(), &map, preset), lilv_state_free);
            ASSERT_NE(state, nullptr) << lilv_node_as_string(preset);
            const std::string label = lilv_state_get_label(state.get());
            SCOPED_TRACE(label);
            labels.insert(label);

            // The values the preset names, as a host hands them to the ports.
            struct Named {
                std::map<std::string, float> values;
                LV2_URID floatType;
            } named{{}, map.map(map.handle, LV2_ATOM__Float)};
            lilv_state_emit_port_values(
                state.get(),
                [](const char* symbol, void* user, const void* value, uint32_t size,
                   uint32_t type) {
                    auto& n = *static_cast<Named*>(user);
                    if (type == n.floatType && size == sizeof(float)) {
                        float v;
                        std::memcpy(&v, value, sizeof v);
                        n.values[symbol] = v;
                    }
                },
                &named);
            // Every input control but Enabled, which is the host's bypass,
            // within its range.
            Plugin instance(form.uri, form.layout);
            for (std::uint32_t c = 0; c < kControlCount; ++c) {
                const LilvPort* port =
                    lilv_plugin_get_port_by_index(plugin, ControlPort(form.layout, Control(c)));
                const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
                const bool isNamed = named.values.count(symbol) > 0;
                EXPECT_EQ(isNamed, c != kEnabled && c != kLatency) << symbol;
                if (isNamed) {
                    const float v = named.values.at(symbol);
                    EXPECT_GE(v, kRanges[c].minimum) << symbol;
                    EXPECT_LE(v, kRanges[c].maximum) << symbol;
                    instance.Control(Control(c)) = v;
                }
            }
            EXPECT_EQ(named.values.size(), kControlCount - 2);
            // The plugin takes them: the latency follows the block sizes set.
            Channels out(static_cast<std::size_t>(form.layout.channels), std::vector<float>(64));
            instance.Run(
                out,
                Channels(static_cast<std::size_t>(form.layout.sidechains), std::vector<float>(64)),
                out, 0, 64);
            EXPECT_EQ(instance.Latency(), std::max(named.values.at("bearer_block"),
                                                   named.values.at("modulation_block")) -
                                              1.0f);
        }
        lilv_nodes_free(presets);
        EXPECT_GE(labels.size(), 5u);
        // Every plugin has the same presets.
        if (firstLabels.empty()) {
            firstLabels = labels;
        }
        EXPECT_EQ(labels, firstLabels);
    }
}

} // namespace
