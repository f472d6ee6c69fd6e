// The morph: imposes the modulation's short-time magnitude spectrum on the
// bearer, frame by frame, steered by the Balance and Compression functions.
//
// Pure computation over Blocks, free of any user interface. Frames are
// computed in parallel and overlap-added in order, so the result does not
// depend on the number of threads.
#pragma once

#include "block/Block.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Number of values of each mix function.
constexpr std::int32_t kMixSize = 1024;

struct MorphSettings {
    std::int32_t bearerBlock = 512;     // N1, a power of two 16..65536
    std::int32_t modulationBlock = 512; // N2, a power of two 16..65536
    int threads = 0;                    // 0: one per core
};

enum class MorphStatus {
    Completed,
    Aborted,         // the progress callback asked to stop
    ModulationEmpty, // the modulation is shorter than N2
};

// Called on the thread that runs Morph before each pass k = 0..frames (F + 1
// passes for F frames). Returning false stops the morph.
using MorphProgress = std::function<bool(std::int32_t pass, std::int32_t frames)>;

struct MorphOutcome {
    MorphStatus status = MorphStatus::Aborted;
    std::unique_ptr<Block> result; // set when Completed: as long as the bearer, its m_dDelta
};

// balance and compression hold kMixSize values from 1.0 to 5.0.
MorphOutcome Morph(const Block& bearer, const Block& modulation, const Block& balance,
                   const Block& compression, const MorphSettings& settings,
                   const MorphProgress& progress = {});

// The largest power of any bin of any whole N2-block of the modulation;
// 0 when there is no whole block or none has any variation.
double AnalyzeModulation(const Block& modulation, std::int32_t n2);

// The result scaled to full-range 16-bit samples; nothing for a silent block.
std::optional<std::vector<std::int16_t>> BlockToSamples(const Block& block);

// Steps of the morph, exposed for tests and tools.
void MakeHannWindow(Block& window);
void PlaceSpectrum(const Block& shape, Block& grid);
double MixWeight(double value);
double ScaleContrast(Block& block, double factor);
