// The CURVE argument of --balance and --compression: a constant from 1 to 5
// ("3.5") or breakpoints "t:v,t:v,..." with times from 0 (the bearer's start)
// to 1 (its end), increasing, and values from 1 to 5; linear between them,
// level before the first and after the last. Numbers are read in the C locale.
#pragma once

#include "block/Block.h"

#include <string>

// On success fills function with the kMixSize values; otherwise leaves it and
// sets error to a one-line reason that names the text.
bool ParseCurve(const std::string& text, Block& function, std::string& error);
