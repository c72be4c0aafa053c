#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/** The device pixels per logical pixel of the context g draws to, at least 1. */
float displayScaleOf (juce::Graphics& g);

/**
    An image at the display's pixel scale covering one rectangle of a panel, its pixels on the device pixel grid,
    for drawing that changes only with the size, the scale, the palette or an option: painted when one of those
    changes, then copied pixel for pixel on every frame, whole or inside a shape. Message thread.
*/
class PixelLayer
{
public:
    /** Makes the layer cover area (panel coordinates) at scale for key (whatever else its picture depends on).
        Returns true when the layer has just been cleared and must be painted again; false when it still holds its
        picture. */
    bool update (juce::Rectangle<float> area, float scale, juce::int64 key = 0);

    /** Whether the layer holds a picture of area at scale for key. */
    bool isCurrent (juce::Rectangle<float> area, float scale, juce::int64 key = 0) const noexcept;

    /** Updates the layer and, when it was cleared, paints it: paintFunction receives a juce::Graphics& that draws
        in the panel's coordinates. Returns true when it painted. */
    template <typename PaintFunction>
    bool refresh (juce::Rectangle<float> area, float scale, juce::int64 key, PaintFunction&& paintFunction)
    {
        if (! update (area, scale, key))
            return false;
        juce::Graphics g (image);
        g.addTransform (logicalToImage());
        paintFunction (g);
        return true;
    }

    /** Clears the layer to cover area at scale and paints it with paintFunction, as refresh does, whatever it held. */
    template <typename PaintFunction>
    void redraw (juce::Rectangle<float> area, float scale, PaintFunction&& paintFunction)
    {
        valid = false;
        refresh (area, scale, 0, paintFunction);
    }

    /** Forgets the picture and frees the image. */
    void reset();

    /** The layer's image; null before the first update. */
    const juce::Image& getImage() const noexcept { return image; }

    /** The device pixel of the panel that the layer's top-left pixel covers. */
    juce::Point<int> getOrigin() const noexcept { return origin; }

    /** Maps the panel's logical coordinates onto the layer's pixels, for painting into it. */
    juce::AffineTransform logicalToImage() const noexcept;

    /** Maps the layer's pixels back onto the panel's logical coordinates, for drawing it. */
    juce::AffineTransform imageToLogical() const noexcept;

    /** Makes the pixels in area (the layer's own pixels) transparent, without a graphics context. */
    void clearPixels (juce::Rectangle<int> area);

    /** Moves the picture left by a number of the layer's pixels and clears the strip uncovered on the right. */
    void scrollLeft (int pixels);

    /** Draws the whole layer at full opacity: a whole-pixel copy when the context's scale is the layer's. */
    void draw (juce::Graphics& g) const;

    /** Draws the layer's pixels inside path (panel coordinates) at the opacity, the path's edges smoothed as a fill
        of it would smooth them, and nothing outside the layer. For broad shapes (an area, bars, a revealed part);
        the outline of a stroke goes to strokePath. */
    void fillPath (juce::Graphics& g, const juce::Path& path, float opacity = 1.0f) const;

    /** Draws the layer's pixels inside part (panel coordinates, edges may be fractional) at the opacity. */
    void fillRect (juce::Graphics& g, juce::Rectangle<float> part, float opacity = 1.0f);

    /** Draws the layer's pixels inside the outline of path stroked with stroke (built at the layer's scale) at the
        opacity, the layer repeated beyond its area (so a strip one pixel tall serves any height). Leaves g's fill
        set to the layer. */
    void strokePath (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke, float opacity = 1.0f);

private:
    juce::Image image;
    juce::Rectangle<float> layerArea;
    juce::Point<int> origin; // the layer's top-left device pixel
    float layerScale = 0.0f;
    juce::int64 layerKey = 0;
    bool valid = false;
    juce::Path shape; // rebuilt for every fillRect or strokePath, so it keeps its storage
};
} // namespace velmora
