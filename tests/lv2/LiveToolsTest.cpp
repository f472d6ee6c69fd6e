// The bundle in the build tree with the LV2 command-line tools, as a user
// tries it: lv2info lists the ports that lv2/Ports.h numbers, and lv2apply
// renders the demo pair as kelvane-cli morph morphs it.
#include "audio/WaveReader.h"
#include "lv2/Ports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kelvane_lv2;
namespace fs = std::filesystem;

#ifndef KELVANE_LV2_HOST_ENV
#define KELVANE_LV2_HOST_ENV ""
#endif

// LV2_PATH=<the build tree's bundles> before a tool's command line.
std::string WithBundle(const std::string& command) {
    return KELVANE_LV2_HOST_ENV "LV2_PATH='" +
           fs::path(KELVANE_LV2_BUNDLE).parent_path().parent_path().string() + "' " + command;
}

std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        text.append(buffer, n);
    }
    pclose(pipe);
    return text;
}

struct PortInfo {
    std::string symbol;
    std::map<std::string, double> values; // Minimum, Maximum, Default
};

// lv2info's "Port N:" sections: the symbol and the range of each.
std::map<int, PortInfo> PortsListed(const std::string& text) {
    std::map<int, PortInfo> ports;
    std::istringstream in(text);
    PortInfo* port = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "Port") {
            int index = -1;
            words >> index;
            port = &ports[index];
        } else if (port != nullptr && key == "Symbol:") {
            words >> port->symbol;
        } else if (port != nullptr &&
                   (key == "Minimum:" || key == "Maximum:" || key == "Default:")) {
            words >> port->values[key.substr(0, key.size() - 1)];
        }
    }
    return ports;
}

TEST(LiveToolsTest, Lv2InfoListsThePortsWithTheirRanges) {
    const char* controls[kControlCount] = {
        "balance", "compression", "bearer_block", "modulation_block", "gain", "limiter", "enabled",
        "latency", "auto_level",  "mix",          "frequency_true"};
    const struct {
        const char* uri;
        Layout layout;
        std::vector<std::string> audio;
    } plugins[] = {
        {kMonoUri, kMono, {"in", "sidechain", "out"}},
        {kStereoUri, kStereo, {"in_l", "in_r", "sidechain_l", "sidechain_r", "out_l", "out_r"}},
        {kStereoMonoUri, kStereoMono, {"in_l", "in_r", "sidechain", "out_l", "out_r"}},
    };
    for (const auto& p : plugins) {
        SCOPED_TRACE(p.uri);
        const std::string text = Output(WithBundle(std::string("lv2info ") + p.uri + " 2>&1"));
        EXPECT_NE(text.find("Has latency:       yes, reported by port " +
                            std::to_string(ControlPort(p.layout, kLatency))),
                  std::string::npos)
            << text;
        const std::map<int, PortInfo> ports = PortsListed(text);
        ASSERT_EQ(ports.size(), PortCount(p.layout)) << text;
        for (std::size_t i = 0; i < p.audio.size(); ++i) {
            EXPECT_EQ(ports.at(static_cast<int>(i)).symbol, p.audio[i]);
        }
        for (std::uint32_t c = 0; c < kControlCount; ++c) {
            const PortInfo& port =
                ports.at(static_cast<int>(ControlPort(p.layout, static_cast<Control>(c))));
            EXPECT_EQ(port.symbol, controls[c]);
            EXPECT_EQ(port.values.at("Minimum"), kRanges[c].minimum) << controls[c];
            EXPECT_EQ(port.values.at("Maximum"), kRanges[c].maximum) << controls[c];
            if (c != kLatency) {
                EXPECT_EQ(port.values.at("Default"), kRanges[c].fallback) << controls[c];
            }
        }
    }
}

std::vector<double> Samples(const std::string& file) {
    std::int32_t count = 0, rate = 0, channel = 0;
    const auto samples = ReadWave(file, count, rate, channel);
    if (!samples) {
        ADD_FAILURE() << "cannot read " << file;
        return {};
    }
    return std::vector<double>(samples->begin(), samples->end());
}

TEST(LiveToolsTest, Lv2ApplyRendersTheDemoPairAsTheCommandLineMorph) {
    // The demo pair cut so that the offline morph reads the modulation in
    // step with the bearer at 1024 / 1024: L = 395 H bearer samples, L + H
    // of the modulation, the plugin fed its first L beside the bearer.
    const fs::path dir =
        fs::temp_directory_path() / ("kelvane-lv2apply-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string demo = KELVANE_DEMO_DIR;
    const std::string d = dir.string() + "/";
    const std::string commands[] = {
        "sox " + demo + "/bearer.wav " + d + "b.wav trim 0 202240s",
        "sox " + demo + "/modulation.wav " + d + "m.wav trim 0 202752s",
        "sox " + d + "m.wav " + d + "first.wav trim 0 202240s",
        "sox -M " + d + "b.wav " + d + "first.wav " + d + "both.wav",
        WithBundle("lv2apply -i " + d + "both.wav -o " + d +
                   "live.wav -c auto_level 0 -c limiter 0 " + "-c gain -6 " + kMonoUri),
        std::string(KELVANE_CLI) + " morph " + d + "b.wav " + d + "m.wav " + d +
            "cli.wav --bearer-block 1024 --modulation-block 1024 --quiet",
    };
    for (const std::string& c : commands) {
        ASSERT_EQ(std::system(c.c_str()), 0) << c;
    }
    const std::vector<double> live = Samples(d + "live.wav");
    const std::vector<double> cli = Samples(d + "cli.wav");
    fs::remove_all(dir);
    ASSERT_EQ(live.size(), 202240u);
    ASSERT_EQ(cli.size(), 202240u);
    // The same morph up to level: kelvane-cli scales its result to full
    // range and takes the mean out of its inputs first; both are 16-bit.
    const std::size_t latency = 1023;
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (std::size_t s = 0; s + latency < live.size(); ++s) {
        xy += live[s + latency] * cli[s];
        xx += live[s + latency] * live[s + latency];
        yy += cli[s] * cli[s];
    }
    ASSERT_GT(xx, 0.0);
    EXPECT_GT(xy / std::sqrt(xx * yy), 0.999);
}

TEST(LiveToolsTest, TheReadmeRecipeRendersTheDemoPairWithoutClipping) {
    // The README's lv2apply recipe, into 16 bits, at the plugin's defaults
    // but for Balance and Compression; the settings that went 40 dB over
    // full range before the ceiling are among them.
    const fs::path dir = fs::temp_directory_path() / ("kelvane-recipe-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string d = dir.string() + "/";
    const std::string demo = KELVANE_DEMO_DIR;
    const std::string merge =
        "sox -M " + demo + "/bearer.wav " + demo + "/modulation.wav " + d + "both.wav";
    ASSERT_EQ(std::system(merge.c_str()), 0) << merge;
    const std::vector<double> bearer = Samples(demo + "/bearer.wav");
    ASSERT_FALSE(bearer.empty());
    double bearerSquares = 0.0;
    for (const double x : bearer) {
        bearerSquares += x * x;
    }
    const double bearerRms = std::sqrt(bearerSquares / static_cast<double>(bearer.size()));
    for (const auto& [balance, compression] : {std::pair{3, 3}, std::pair{1, 5}, std::pair{5, 2}}) {
        SCOPED_TRACE("Balance " + std::to_string(balance) + ", Compression " +
                     std::to_string(compression));
        const std::string render =
            WithBundle("lv2apply -i " + d + "both.wav -o " + d + "live.wav -c balance " +
                       std::to_string(balance) + " -c compression " + std::to_string(compression) +
                       " " + kMonoUri);
        ASSERT_EQ(std::system(render.c_str()), 0) << render;
        const std::vector<double> live = Samples(d + "live.wav");
        ASSERT_GT(live.size(), bearer.size());
        double peak = 0.0, squares = 0.0;
        for (const double x : live) {
            peak = std::max(peak, std::fabs(x));
            squares += x * x;
        }
        // -1 dBFS, and a step for the rounding to 16 bits.
        EXPECT_LE(peak, 0.89125 * 32768.0 + 1.0);
        const double rms = std::sqrt(squares / static_cast<double>(live.size()));
        EXPECT_NEAR(20.0 * std::log10(rms / bearerRms), 0.0, 3.0);
    }
    fs::remove_all(dir);
}

} // namespace
