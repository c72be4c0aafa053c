#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace velmora
{
/**
    A meter's bars fully lit, painted once at the display's pixel scale; each frame shows only the part a level
    reaches. Revealing a rectangle of the picture is one clipped image copy instead of dozens of small fills, and
    the pixels are those the fills would give. Repaint it when the size, the scale, the palette or the look changes.
    Message thread.
*/
class LitPicture
{
public:
    /** Paints the picture of area (panel coordinates) at the display scale; paintLit draws into a context in panel
        coordinates. */
    void paint (juce::Rectangle<float> area, float scale, const std::function<void (juce::Graphics&)>& paintLit);

    /** Draws the part of the picture inside part (panel coordinates, edges may be fractional) at the opacity. */
    void reveal (juce::Graphics& g, juce::Rectangle<float> part, float opacity);

private:
    juce::Image image;
    juce::AffineTransform placement;
    juce::Path clip; // cleared and refilled every frame, so it keeps its storage
};
} // namespace velmora
