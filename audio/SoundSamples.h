// Turning sounds back into samples at their own level: a sound Block for
// listening to an input as it was loaded, and a loaded channel as its file
// holds it, for listening and for conversion to another format.
//
// Values are rounded to the nearest integer (halves away from zero) and held
// within the encoding's range; nothing is scaled to full range
// (BlockToSamples, which scales the morph's result, is for the result). The
// sample rate is the integer nearest to 1 / the block's spacing. Pure
// functions.
#pragma once

#include "audio/Sound.h"
#include "audio/SoundWriter.h"
#include "block/Block.h"

#include <cstdint>
#include <vector>

std::vector<std::int16_t> SoundSamples(const Block& sound);

// The block's spacing must be positive.
std::int32_t SoundRate(const Block& sound);

// The channel's samples as stored, without its shift, as 16-bit samples.
std::vector<std::int16_t> ChannelSamples(const SoundChannel& channel);
// Samples first .. first + count - 1 of the channel as stored, in the
// encoding: 16-bit as ChannelSamples, 24-bit as 256 times the 16-bit scale,
// floats with 32768 as 1.0.
void ChannelToEncoding(const SoundChannel& channel, SampleEncoding encoding, std::int64_t first,
                       std::int32_t count, void* out);
