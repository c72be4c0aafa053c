#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/** The device pixels per logical pixel of the context g draws to, at least 1. */
float displayScaleOf (juce::Graphics& g);

/**
    An image at the display's pixel scale covering one rectangle of a panel, for drawing that changes only with the
    size, the scale, the palette or an option: painted when one of those changes, then blitted pixel for pixel on
    every frame. Message thread.
*/
class PixelLayer
{
public:
    /** Makes the layer cover area at scale for key (whatever else its picture depends on). Returns true when the
        layer has just been cleared and must be painted again; false when it still holds its picture. */
    bool update (juce::Rectangle<float> area, float scale, juce::int64 key);

    /** Forces the next update to clear the layer. */
    void invalidate() noexcept { valid = false; }

    /** The layer's image; null before the first update. */
    const juce::Image& getImage() const noexcept { return image; }

    /** Maps the panel's logical coordinates onto the layer's pixels, for painting into it. */
    juce::AffineTransform logicalToImage() const noexcept;

    /** Maps the layer's pixels back onto the panel's logical coordinates, for drawing it or filling with it. */
    juce::AffineTransform imageToLogical() const noexcept;

    /** Makes the pixels in area (the layer's own pixels) transparent, without a graphics context. */
    void clearPixels (juce::Rectangle<int> area);

    /** Moves the picture left by a number of the layer's pixels and clears the strip uncovered on the right. */
    void scrollLeft (int pixels);

    /** Blits the layer at full opacity; a whole-pixel copy when the context's scale is the layer's. */
    void draw (juce::Graphics& g) const;

    /** The scale the layer was last made for. */
    float getScale() const noexcept { return scale; }

private:
    juce::Image image;
    juce::Rectangle<float> area;
    juce::Point<int> origin; // the layer's top-left device pixel
    float scale = 0.0f;
    juce::int64 key = 0;
    bool valid = false;
};
} // namespace velmora
