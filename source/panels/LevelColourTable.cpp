/*
 * Samples a palette's ramp at even steps; dividing by the last index puts the final entry on
 * exactly 1.
 */
#include "panels/LevelColourTable.h"

namespace velmora
{
void makeLevelColourTable (const theme::Palette& palette, LevelColourTable& table)
{
    const auto lastIndex = (float)(table.size() - 1);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = theme::rampColourAt (palette, (float)i / lastIndex).withAlpha ((juce::uint8)255);
}
} // namespace velmora
