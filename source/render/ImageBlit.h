#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing calls that give exactly the pixels of the framework's own, for the pictures the window copies on every
// frame. A build with the renderer's fast paths (the default) draws them with its own loops where JUCE's software
// renderer draws into an ARGB image; without them, or anywhere else, each is the plain juce::Graphics call.
namespace velmora
{
/** Whether this build has the renderer's fast paths (the CMake option VELMORA_RENDERER_FAST_PATHS). */
bool rendererFastPathsBuilt() noexcept;

/** Draws image through transform with the pixels, the clip and the current opacity of
    g.drawImageTransformed (image, transform). Returns true when the fast paths drew it (the software renderer
    drawing into an ARGB image, the image moved by whole device pixels), false when g did. Message thread. */
bool blitImageTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform);

/** As g.drawImageAt (image, x, y), through blitImageTransformed. */
bool blitImageAt (juce::Graphics& g, const juce::Image& image, int x, int y);

/** Fills path with g's current fill, with the pixels of g.fillPath (path). Returns true when the fast paths drew
    it (an image fill that lands on whole device pixels, an ARGB target, the software renderer), false when g did.
    Message thread. */
bool fillPathWithImage (juce::Graphics& g, const juce::Path& path);

/** Fills area with g's current colour, with the pixels of g.fillRect (area). Returns true when the fast paths drew
    it (the software renderer drawing into an ARGB image through a clip of rectangles), false when g did. Message
    thread. */
bool fillRectangle (juce::Graphics& g, juce::Rectangle<int> area);
} // namespace velmora
