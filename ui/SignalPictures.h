// The window's two small drawings beside the block plot: the grey crossed
// picture that stands for a missing signal, and a picture's title.
//
// Both draw on any Canvas and keep no state. UI thread only.
#pragma once

#include "plot/Canvas.h"

#include <cstdint>
#include <string>

// Fills the canvas's clip rectangle grey and crosses it with two white lines.
void DrawNoSignal(Canvas& canvas);
// Writes title into the top-right corner: x = width - text width - 2, y = 2,
// on the current brush.
void DrawTitle(Canvas& canvas, std::int32_t width, const std::string& title);
