#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace velmora
{
/**
    Draws a picture kept at one pixel per logical pixel (a meter's density or history image) as drawImageAt would.
    At a display scale of 2 the renderer enlarges such an image through its general resampling path, several
    nanoseconds a device pixel; this class enlarges it with the renderer's own bilinear arithmetic (the same pixels)
    into a picture at device pixels and copies that, a fraction of the cost. Other scales are left to the renderer.
    Message thread.
*/
class UpscaledImage
{
public:
    /** Draws source (ARGB) with its top-left corner at the whole logical position (x, y), with the context's
        current opacity, pixel for pixel as JUCE's software renderer draws g.drawImageAt (source, x, y) unclipped at
        its default resampling quality (clipped, the renderer rounds a clip's last column differently). When the
        caller knows that every pixel of source outside content (source pixels) is transparent, only content and the
        enlargement's reach around it are processed at whole-number scales: drawing a transparent pixel changes
        nothing. */
    void draw (juce::Graphics& g, const juce::Image& source, int x, int y, juce::Rectangle<int> content);

    /** Draws all of source, as draw (g, source, x, y, source.getBounds()). */
    void draw (juce::Graphics& g, const juce::Image& source, int x, int y) { draw (g, source, x, y, source.getBounds()); }

    /** Enlarges the columns of source (ARGB) in columns to twice source's size exactly as draw does at a scale
        of 2, and returns the enlarged picture, whose other columns hold whatever they held. */
    const juce::Image& enlarge (const juce::Image& source, juce::Range<int> columns);

private:
    juce::Image doubled;
    std::vector<std::uint16_t> rowBuffer; // two rows enlarged horizontally, kept so a refresh allocates nothing

    void enlargeRows (const juce::Image& source, juce::Range<int> rows, juce::Range<int> columns);
};
} // namespace velmora
