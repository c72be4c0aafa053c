#include "render/PolylineStroke.h"

#include <cmath>

namespace velmora
{
namespace
{
    constexpr int coordinatesPerQuad = 4 * 3 + 1; // four points with their markers, and the close marker
    constexpr int quadsPerPoint = 2; // one segment and one joint
} // namespace

void PolylineStroke::clear (float thicknessPx)
{
    path.clear();
    halfWidth = thicknessPx * 0.5f;
    breakLine();
}

void PolylineStroke::reserve (int numPoints)
{
    path.preallocateSpace (numPoints * quadsPerPoint * coordinatesPerQuad);
}

void PolylineStroke::lineTo (float x, float y)
{
    const juce::Point<float> point (x, y);
    if (! hasPrevious)
    {
        previous = point;
        hasPrevious = true;
        return;
    }

    const auto delta = point - previous;
    const auto length = std::hypot (delta.x, delta.y);
    if (length <= 0.0f)
        return;

    // The left-hand normal; every quad below is wound the way the segment's rectangle is.
    const juce::Point<float> normal (-delta.y * halfWidth / length, delta.x * halfWidth / length);
    if (hasSegment)
    {
        const auto turn = previousNormal.x * normal.y - previousNormal.y * normal.x;
        if (turn > 0.0f)
            addQuad (previous + normal, previous + previousNormal, previous - normal, previous - previousNormal);
        else if (turn < 0.0f)
            addQuad (previous + previousNormal, previous + normal, previous - previousNormal, previous - normal);
    }
    addQuad (previous + normal, point + normal, point - normal, previous - normal);

    previous = point;
    previousNormal = normal;
    hasSegment = true;
}

void PolylineStroke::addQuad (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c, juce::Point<float> d)
{
    path.startNewSubPath (a);
    path.lineTo (b);
    path.lineTo (c);
    path.lineTo (d);
    path.closeSubPath();
}
} // namespace velmora
