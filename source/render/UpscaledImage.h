#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace velmora
{
/**
    Draws a picture kept at one pixel per logical pixel (a meter's density or history image) with the pixels of
    drawImageAt, enlarged to the display's scale. With the renderer's fast paths it enlarges a picture at a scale of
    exactly 2 itself, with the renderer's arithmetic, and copies the enlargement; otherwise the renderer enlarges it.
    Message thread.
*/
class UpscaledImage
{
public:
    /** Draws source (ARGB) with its top-left corner at the whole logical position (x, y), with the context's
        current opacity, pixel for pixel as JUCE's software renderer draws g.drawImageAt (source, x, y) unclipped at
        its default resampling quality. The caller promises that every pixel of source outside content (source
        pixels) is transparent, so only content and the enlargement's reach around it need drawing. */
    void draw (juce::Graphics& g, const juce::Image& source, int x, int y, juce::Rectangle<int> content);

    /** Draws all of source, as draw (g, source, x, y, source.getBounds()). */
    void draw (juce::Graphics& g, const juce::Image& source, int x, int y) { draw (g, source, x, y, source.getBounds()); }

    /** The picture draw would copy at a scale of 2: source (ARGB) enlarged to twice its size as the renderer
        enlarges it, in the columns of source in columns; the rest of the picture is not promised. */
    const juce::Image& enlarge (const juce::Image& source, juce::Range<int> columns);

private:
    juce::Image doubled;
    std::vector<std::uint16_t> rowBuffer; // two rows enlarged horizontally, kept so a refresh allocates nothing
    juce::Image canvas; // without the fast paths, where the renderer enlarges: doubled with a margin round it

    void enlargeRows (const juce::Image& source, juce::Range<int> rows, juce::Range<int> columns);
};
} // namespace velmora
