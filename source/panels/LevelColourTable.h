#pragma once

#include "theme/Palettes.h"

#include <array>

namespace velmora
{
/** 256 opaque colours along a palette's ramp; entry i is the ramp at i / 255. */
using LevelColourTable = std::array<juce::Colour, 256>;

/** Fills table with the palette's ramp sampled at 256 steps, every entry opaque. Message thread. */
void makeLevelColourTable (const theme::Palette& palette, LevelColourTable& table);
} // namespace velmora
