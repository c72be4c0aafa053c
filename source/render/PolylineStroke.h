#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/**
    The outline of a stroked polyline with bevelled joints and flat ends, built point by point into a path that is
    cleared and reused, so a trace redrawn on every frame allocates nothing once the path has grown to its working
    size (juce::PathStrokeType allocates on every call). Each segment adds its rectangle and each joint a small
    quadrilateral that fills the bevel; all of them wind the same way, so the path's non-zero fill is their union.
    Message thread.
*/
class PolylineStroke
{
public:
    /** Forgets the outline and starts over with lines of the given width in pixels. */
    void clear (float thicknessPx);

    /** Makes room for a polyline of this many points, so later frames do not grow the path. */
    void reserve (int numPoints);

    /** Ends the current line: the next point starts a new one. */
    void breakLine() noexcept { hasPrevious = hasSegment = false; }

    /** Extends the current line to (x, y), or starts a line there. */
    void lineTo (float x, float y);

    /** The outline to fill. */
    const juce::Path& getPath() const noexcept { return path; }

private:
    void addQuad (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d);

    juce::Path path;
    float halfWidth = 0.5f;
    juce::Point<float> previous, previousNormal;
    bool hasPrevious = false, hasSegment = false;
};
} // namespace velmora
