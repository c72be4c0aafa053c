#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

// Built only with VELMORA_RENDERER_FAST_PATHS, and included only by render/: the entry points in ImageBlit.h and
// UpscaledImage.h call these first and fall back on the framework's own calls when one declines.
namespace velmora::renderer
{
/** Draws image through transform pixel for pixel as g.drawImageTransformed (image, transform) would and returns
    true, or returns false, having drawn nothing, where it cannot (see blitImageTransformed). */
bool drawImageTransformed (juce::Graphics& g, const juce::Image& image, const juce::AffineTransform& transform);

/** Fills path with g's current image fill as g.fillPath (path) would and returns true, or returns false, having
    drawn nothing, where it cannot (see fillPathWithImage). */
bool fillPathWithImage (juce::Graphics& g, const juce::Path& path);

/** Fills area with g's current colour as g.fillRect (area) would and returns true, or returns false, having drawn
    nothing, where it cannot (see fillRectangle). */
bool fillRectangle (juce::Graphics& g, juce::Rectangle<int> area);

/** Writes rows and source columns of source (ARGB) enlarged to twice its size into doubled (ARGB, twice source's
    size) exactly as the renderer's bilinear resampling at a scale of 2 computes them onto clear pixels; the rest of
    doubled keeps what it held. rowBuffer is scratch, grown as needed. */
void enlargeTwice (const juce::Image& source, juce::Image& doubled, juce::Range<int> rows, juce::Range<int> columns,
    std::vector<std::uint16_t>& rowBuffer);
} // namespace velmora::renderer
