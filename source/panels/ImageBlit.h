#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/**
    Draws image through transform exactly as g.drawImageTransformed (image, transform) does: the same pixels, the
    same clip, the context's current opacity. When g is JUCE's software renderer drawing into an ARGB image and the
    transform moves the image by whole device pixels, the runs of pixels the clip leaves are blended by loops the
    compiler vectorises, with the renderer's own arithmetic, instead of its loops that step one pixel at a time; a
    clip of rectangles at full opacity is walked as it stands instead of through an edge table. Anything else is
    left to g. Returns true when it drew the pixels itself. Message thread.
*/
bool blitImageTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform);

/** As g.drawImageAt (image, x, y), through blitImageTransformed. */
bool blitImageAt (juce::Graphics& g, const juce::Image& image, int x, int y);

/**
    Fills path with g's current fill exactly as g.fillPath (path) does. When the fill is an image (which the renderer
    repeats) that lands on whole device pixels, the target is ARGB and g is the software renderer, the shape's runs
    are filled by the same loops as blitImageTransformed's; anything else is left to g. Returns true when it drew
    the pixels itself. Message thread.
*/
bool fillPathWithImage (juce::Graphics& g, const juce::Path& path);

/**
    Fills area with g's current colour exactly as g.fillRect (area) does. When g is the software renderer drawing
    into an ARGB image through a clip of rectangles, the rows are filled by loops the compiler vectorises (a plain
    store for an opaque colour) instead of the renderer's pixel-by-pixel ones; anything else is left to g. Returns
    true when it drew the pixels itself. Message thread.
*/
bool fillRectangle (juce::Graphics& g, juce::Rectangle<int> area);
} // namespace velmora
