#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

namespace velmora::theme
{
namespace
{
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs ((int)a.getAlpha() - (int)b.getAlpha()),
            std::abs ((int)a.getRed() - (int)b.getRed()),
            std::abs ((int)a.getGreen() - (int)b.getGreen()),
            std::abs ((int)a.getBlue() - (int)b.getBlue()));
    }
} // namespace

TEST (Palettes, RampColourAtHitsTheStopsAndInterpolatesBetweenThem)
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();

    // Case: name, t, lower stop, upper stop, proportion towards the upper stop
    struct Case
    {
        const char* name;
        float t;
        int lower;
        int upper;
        float proportion;
    };
    const Case cases[] = {
        { "NaN reads as 0", std::numeric_limits<float>::quiet_NaN(), 0, 0, 0.0f },
        { "+infinity reads as 0, not as the top", infinity, 0, 0, 0.0f },
        { "-infinity reads as 0", -infinity, 0, 0, 0.0f },
        { "below 0 is the darkest stop", -0.3f, 0, 0, 0.0f },
        { "0 is exactly the first stop", 0.0f, 0, 0, 0.0f },
        { "0.125 is halfway between the first two stops", 0.125f, 0, 1, 0.5f },
        { "0.25 is exactly the second stop", 0.25f, 1, 1, 0.0f },
        { "0.999 stays just short of the top stop", 0.999f, 3, 4, 0.996f },
        { "1 is exactly the top stop, without reading past it", 1.0f, 4, 4, 0.0f },
        { "above 1 is the top stop", 1.7f, 4, 4, 0.0f },
    };

    for (const auto& palette : palettes)
    {
        SCOPED_TRACE (palette.name);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto lower = palette.ramp[(size_t)c.lower];
            const auto expected = c.lower == c.upper ? lower : lower.interpolatedWith (palette.ramp[(size_t)c.upper], c.proportion);
            EXPECT_EQ (rampColourAt (palette, c.t).getARGB(), expected.getARGB());
        }
    }
}

TEST (Palettes, GetPaletteClampsAnyIndexIntoTheTable)
{
    // Case: index, the table position it must read
    constexpr std::pair<int, int> cases[] = { { -1, 0 }, { 0, 0 }, { 9, 9 }, { 10, 9 }, { 1000, 9 } };
    for (const auto& [index, position] : cases)
    {
        SCOPED_TRACE (index);
        EXPECT_EQ (&getPalette (index), &palettes[(size_t)position]);
    }
    EXPECT_STREQ (getPalette (-1).name, "Orvane Ember");
    EXPECT_STREQ (getPalette (1000).name, "Graphite");
}

TEST (Palettes, EveryPaletteIsOpaqueAndHasItsOwnName)
{
    std::set<std::string> names;
    for (const auto& palette : palettes)
    {
        SCOPED_TRACE (palette.name);
        names.insert (palette.name);
        for (const auto& colour : palette.ramp)
            EXPECT_TRUE (colour.isOpaque());
        for (const auto& colour : { palette.accent1, palette.accent2, palette.accent3, palette.highlight, palette.panelBase })
            EXPECT_TRUE (colour.isOpaque());
    }
    EXPECT_EQ (names.size(), (size_t)numPalettes);
}

TEST (Palettes, TheSwatchIsAPillFromTheSecondStopToTheTopStop)
{
    const auto& graphite = getPalette (9);
    const auto swatch = makePaletteSwatch (graphite, 72, 16);
    ASSERT_EQ (swatch.getWidth(), 72);
    ASSERT_EQ (swatch.getHeight(), 16);
    EXPECT_TRUE (swatch.hasAlphaChannel());

    // The end pixels sit a pixel or two into the gradient, a few steps away from the stops themselves.
    EXPECT_LE (channelDistance (swatch.getPixelAt (1, 8), graphite.ramp[1]), 8) << "ramp[0] is not shown";
    EXPECT_LE (channelDistance (swatch.getPixelAt (70, 8), graphite.ramp[4]), 8);
    EXPECT_TRUE (swatch.getPixelAt (36, 0).isOpaque()) << "the long edges are straight";

    // Corners of radius 8 leave (1, 1) outside; a smaller radius would cover it.
    for (const auto& [x, y] : { std::pair { 0, 0 }, { 1, 1 }, { 70, 1 }, { 71, 0 }, { 0, 15 }, { 1, 14 }, { 70, 14 }, { 71, 15 } })
        EXPECT_EQ (swatch.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (Palettes, AnEmptySwatchSizeGivesANullImage)
{
    EXPECT_TRUE (makePaletteSwatch (getPalette (0), 0, 16).isNull());
    EXPECT_TRUE (makePaletteSwatch (getPalette (0), 72, -3).isNull());
}
} // namespace velmora::theme
