#include "theme/Fonts.h"

#include "BinaryData.h"

namespace velmora::theme
{
namespace
{
    juce::Typeface::Ptr loadTypeface (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, (size_t)size);
    }

    Typefaces loadTypefaces()
    {
        return { loadTypeface (BinaryData::InterRegular_ttf, BinaryData::InterRegular_ttfSize),
            loadTypeface (BinaryData::InterMedium_ttf, BinaryData::InterMedium_ttfSize),
            loadTypeface (BinaryData::InterSemiBold_ttf, BinaryData::InterSemiBold_ttfSize),
            loadTypeface (BinaryData::SpaceGroteskMedium_ttf, BinaryData::SpaceGroteskMedium_ttfSize),
            loadTypeface (BinaryData::SpaceGroteskBold_ttf, BinaryData::SpaceGroteskBold_ttfSize) };
    }

    constexpr float labelKerning = 0.1f; // airy capitals in small titles
    constexpr float numberKerning = 0.04f; // keeps narrow digits apart at small sizes
} // namespace

const Typefaces& getTypefaces()
{
    static const Typefaces typefaces = loadTypefaces();
    return typefaces;
}

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
{
    if (typeface == nullptr)
        return juce::Font (height); // the default sans-serif rather than a crash

    // Font's height is ascent plus descent in pixels, not a point size; a fresh font has no extra kerning.
    return juce::Font (typeface).withHeight (height);
}

juce::Font uiFont (float height, bool medium)
{
    const auto& typefaces = getTypefaces();
    return makeFont (medium ? typefaces.medium : typefaces.regular, height);
}

juce::Font displayFont (float height, bool bold)
{
    const auto& typefaces = getTypefaces();
    return makeFont (bold ? typefaces.displayBold : typefaces.displayMedium, height);
}

juce::Font labelFont (float height)
{
    return makeFont (getTypefaces().semiBold, height).withExtraKerningFactor (labelKerning);
}

juce::Font numberFont (float height)
{
    return makeFont (getTypefaces().displayMedium, height).withExtraKerningFactor (numberKerning);
}
} // namespace velmora::theme
