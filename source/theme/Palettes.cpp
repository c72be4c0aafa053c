#include "theme/Palettes.h"

#include <cmath>

namespace velmora::theme
{
namespace
{
    Palette makePalette (const char* name, std::array<juce::uint32, 10> argb)
    {
        const auto c = [&argb] (size_t i)
        { return juce::Colour (argb[i]); };
        return { name, { c (0), c (1), c (2), c (3), c (4) }, c (5), c (6), c (7), c (8), c (9) };
    }
} // namespace

// Columns: ramp[0..4], accent1, accent2, accent3, highlight, panelBase.
const std::array<Palette, numPalettes> palettes {
    makePalette ("Orvane Ember", { 0xff120b0a, 0xff5a2216, 0xffe0673f, 0xffffb36b, 0xfffff1d6, 0xffff5a3c, 0xffffc15e, 0xff7fd8ff, 0xffff8a55, 0xff0f0d0c }),
    makePalette ("Neon Night", { 0xff0a0620, 0xff3a0ca3, 0xfff72585, 0xff4cc9f0, 0xffe6fbff, 0xffff2e97, 0xffb44dff, 0xff3ee8ff, 0xff4cc9f0, 0xff0b0916 }),
    makePalette ("Aurora", { 0xff03121a, 0xff0b4f4a, 0xff19c39a, 0xff8cff9e, 0xffe9d8ff, 0xff19c39a, 0xff8cff9e, 0xffb18cff, 0xff6fffc8, 0xff07120f }),
    makePalette ("Sunset Tape", { 0xff160a26, 0xff6b1d5c, 0xffe8476a, 0xffff9e48, 0xffffe58a, 0xffe8476a, 0xffff9e48, 0xffffe58a, 0xffff9e48, 0xff130b16 }),
    makePalette ("Ocean Glass", { 0xff020a18, 0xff0a3d6b, 0xff1d8fd6, 0xff5fe3ff, 0xfff0ffff, 0xff2f5bff, 0xff1dc6d6, 0xffc8fbff, 0xff5fe3ff, 0xff060d15 }),
    makePalette ("Phosphor", { 0xff020c05, 0xff0b3d1a, 0xff20c05a, 0xff8dff9c, 0xffeaffef, 0xff1f9e4a, 0xff5fe07a, 0xffc6ffd0, 0xff8dff9c, 0xff050c07 }),
    makePalette ("Prism", { 0xff1c0838, 0xff3c5bff, 0xff19d3a5, 0xffffd23f, 0xffff4f6d, 0xffff4f6d, 0xff3cff8a, 0xff4f8cff, 0xffffd23f, 0xff0c0a12 }),
    makePalette ("Vaporwave", { 0xff120024, 0xffff71ce, 0xffb967ff, 0xff01cdfe, 0xff05ffa1, 0xffff71ce, 0xffb967ff, 0xff01cdfe, 0xfffffb96, 0xff0e0618 }),
    makePalette ("Lava", { 0xff080202, 0xff4a0505, 0xffd01c0c, 0xffff7a00, 0xffffe600, 0xffd01c0c, 0xffff7a00, 0xffffe600, 0xffff9a1f, 0xff0e0706 }),
    makePalette ("Graphite", { 0xff0d0f11, 0xff3a4046, 0xff8a939c, 0xffd5dbe0, 0xffffffff, 0xffe0673f, 0xffb9bec4, 0xffffffff, 0xffe0673f, 0xff0e1113 }),
};

const Palette& getPalette (int index)
{
    return palettes[(size_t)juce::jlimit (0, numPalettes - 1, index)];
}

juce::Colour rampColourAt (const Palette& palette, float t)
{
    if (! std::isfinite (t))
        t = 0.0f;
    if (t < 0.0f)
        return palette.ramp[0];

    constexpr int lastSegment = 3; // four segments between five stops
    const auto s = std::min (t, 1.0f) * 4.0f;
    const auto i = std::min ((int)s, lastSegment);
    return palette.ramp[(size_t)i].interpolatedWith (palette.ramp[(size_t)i + 1], s - (float)i);
}

juce::Image makePaletteSwatch (const Palette& palette, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {}; // a null image draws nothing

    juce::Image image (juce::Image::ARGB, width, height, true);

    const auto w = (float)width;
    const auto h = (float)height;
    juce::ColourGradient gradient (palette.ramp[1], 0.0f, 0.0f, palette.ramp[4], w, 0.0f, false);
    gradient.addColour (1.0 / 3.0, palette.ramp[2]);
    gradient.addColour (2.0 / 3.0, palette.ramp[3]);

    juce::Graphics g (image);
    g.setGradientFill (gradient);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, h * 0.5f);
    return image;
}
} // namespace velmora::theme
