/*
 * Paints the lit picture into an image of device pixels, together with the transform that puts it
 * back in panel coordinates; reveal copies a clipped part and draws nothing until paint has made
 * the image.
 */
#include "panels/LitPicture.h"

#include <cmath>

namespace velmora
{
void LitPicture::paint (juce::Rectangle<float> area, float scale, const std::function<void (juce::Graphics&)>& paintLit)
{
    // The picture starts on a device pixel, so its pixels meet the screen's one to one.
    const auto left = std::floor (area.getX() * scale), top = std::floor (area.getY() * scale);
    // Rounding outwards covers partly touched pixels: from 10.5 to 20.5 at scale 1.5, left is 15
    // and the width is ceil (30.75 - 15) = 16.
    const auto width = juce::jmax (1, (int)std::ceil (area.getRight() * scale - left));
    const auto height = juce::jmax (1, (int)std::ceil (area.getBottom() * scale - top));

    image = juce::Image (juce::Image::ARGB, width, height, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation (-left / scale, -top / scale).scaled (scale));
        paintLit (g);
    }
    placement = juce::AffineTransform::scale (1.0f / scale).translated (left / scale, top / scale);
}

void LitPicture::reveal (juce::Graphics& g, juce::Rectangle<float> part, float opacity)
{
    if (part.isEmpty() || ! image.isValid())
        return;
    const juce::Graphics::ScopedSaveState saved (g);
    clip.clear();
    clip.addRectangle (part);
    g.reduceClipRegion (clip);
    g.setOpacity (opacity);
    g.drawImageTransformed (image, placement);
}
} // namespace velmora
