// Perceptual colour map for spectrograms: dark for quiet, bright for loud.
//
// The map runs from near black through deep purple, magenta and orange to
// pale yellow. It is a piecewise-linear path through a few control colours
// in the OKLab space, parametrised so that OKLab lightness grows linearly
// with t: equal steps in level look like equal steps in brightness, and the
// picture still reads correctly when printed in grey.
//
// Pure functions, safe on any thread; nothing is cached between calls.
#pragma once

#include <array>
#include <cstdint>

// t in [0, 1] to 0xRRGGBB; t outside is clamped, NaN maps like 0.
std::uint32_t ColorMapRgb(double t);

// Entry i is ColorMapRgb(i / 255.0), for one lookup per pixel.
using ColorTable = std::array<std::uint32_t, 256>;
ColorTable MakeColorTable();

// OKLab lightness of an 0xRRGGBB colour: 0 for black, 1 for white.
double OkLabLightness(std::uint32_t rgb);
