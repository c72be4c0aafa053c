#include "editor/PaletteButton.h"

#include "theme/Fonts.h"
#include "theme/Palettes.h"

namespace velmora
{
namespace
{
    constexpr float cornerPx = 5.0f;
    constexpr int swatchWidthPx = 72; // drawn at half size, so it stays sharp on a 2x display
    constexpr int swatchHeightPx = 16;
    constexpr float swatchLeftPx = 7.0f;
    constexpr float nameLeftPx = 50.0f;
    constexpr float nameRightPaddingPx = 6.0f;
    constexpr float nameFontPx = 9.5f;
} // namespace

PaletteButton::PaletteButton()
    : juce::Button ("Palette")
{
}

void PaletteButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto& colours = theme::getPalette (palette);
    const auto r = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (theme::fieldBackground.withAlpha (shouldDrawButtonAsDown ? 1.0f : 0.9f));
    g.fillRoundedRectangle (r, cornerPx);
    g.setColour (juce::Colours::white.withAlpha (shouldDrawButtonAsHighlighted ? 0.25f : 0.12f));
    g.drawRoundedRectangle (r, cornerPx, 1.0f);

    g.setOpacity (1.0f);
    const auto shown = juce::jlimit (0, numPalettes - 1, palette);
    if (shown != swatchPalette || ! swatchCache.isValid())
    {
        swatchCache = theme::makePaletteSwatch (colours, swatchWidthPx, swatchHeightPx);
        swatchPalette = shown;
    }
    const auto& swatch = swatchCache;
    const auto swatchHeight = (float)swatchHeightPx / 2.0f;
    g.drawImage (swatch, { r.getX() + swatchLeftPx, r.getY() + (r.getHeight() - swatchHeight) / 2.0f, (float)swatchWidthPx / 2.0f, swatchHeight });

    g.setFont (theme::labelFont (nameFontPx));
    g.setColour (theme::textPrimary.withAlpha (0.85f));
    const auto nameWidth = juce::jmax (0.0f, juce::jmax (0.0f, r.getWidth() - nameLeftPx) - nameRightPaddingPx);
    g.drawText (colours.name, juce::Rectangle<float> (r.getX() + nameLeftPx, r.getY(), nameWidth, r.getHeight()), juce::Justification::centredLeft, true);
}
} // namespace velmora
