#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/**
    A part of a panel's drawing that changes only with the size, the display scale or the palette, kept as an
    image at the display's physical resolution. Its pixels line up with device pixels, so drawing it, or filling a
    shape with it, is a plain copy. Message thread.
*/
class CachedPicture
{
public:
    /** Whether the picture holds a drawing of this area at this display scale. */
    bool isCurrent (juce::Rectangle<float> area, float scale) const noexcept;

    /** Starts afresh: a transparent image covering area at the scale. paint receives a juce::Graphics& that draws in
        the panel's logical coordinates. */
    template <typename PaintFunction>
    void redraw (juce::Rectangle<float> area, float scale, PaintFunction&& paint)
    {
        allocate (area, scale);
        juce::Graphics g (image);
        g.addTransform (logicalToImage);
        paint (g);
    }

    /** Draws the picture at its place at full opacity. */
    void draw (juce::Graphics& g) const;

    /** A fill that shows the picture's pixels at their place, for filling paths with it; outside its area the
        picture repeats, so shapes should stay inside. */
    juce::FillType asFill() const noexcept;

    /** Forgets the drawing and frees the image. */
    void reset();

private:
    void allocate (juce::Rectangle<float> area, float scale);

    juce::Image image;
    juce::Rectangle<float> pictureArea;
    float pictureScale = 0.0f;
    juce::AffineTransform logicalToImage;
    juce::AffineTransform imageToLogical;
};

/** The physical pixel scale of a graphics context, at least 1. */
float physicalScaleOf (juce::Graphics& g);
} // namespace velmora
