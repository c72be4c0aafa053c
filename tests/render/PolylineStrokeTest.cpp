#include "render/PolylineStroke.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{
    juce::Image fill (const juce::Path& path)
    {
        constexpr float scale = 2.0f;
        juce::Image image (juce::Image::ARGB, 240, 240, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.setColour (juce::Colours::white);
        g.fillPath (path);
        return image;
    }
} // namespace

TEST (PolylineStroke, OutlinesTheLineAsJuceStrokesItWithBevelledJointsAndFlatEnds)
{
    // Case: name, line width, the polylines (each a list of points)
    struct Case
    {
        const char* name;
        float width;
        std::vector<std::vector<juce::Point<float>>> lines;
    };
    const Case cases[] = {
        { "one pixel a point, turning both ways, some steep", 4.0f,
            { { { 10, 60 }, { 11, 20 }, { 12, 70 }, { 13, 68 }, { 14, 69 }, { 40, 30 }, { 41, 90 }, { 42, 91 }, { 70, 90 } } } },
        { "a thin line broken in two", 1.7f,
            { { { 10, 10 }, { 30, 50 }, { 50, 20 } }, { { 60, 60 }, { 61, 100 }, { 90, 40 }, { 110, 40 } } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PolylineStroke stroke;
        stroke.clear (c.width);
        juce::Path line;
        for (const auto& points : c.lines)
        {
            stroke.breakLine();
            line.startNewSubPath (points.front());
            for (const auto& p : points)
            {
                stroke.lineTo (p.x, p.y);
                if (p != points.front())
                    line.lineTo (p);
            }
        }
        juce::Path expected;
        juce::PathStrokeType (c.width, juce::PathStrokeType::beveled, juce::PathStrokeType::butt).createStrokedPath (expected, line);

        const auto ours = fill (stroke.getPath()), theirs = fill (expected);
        int lit = 0, differing = 0;
        for (int y = 0; y < ours.getHeight(); ++y)
            for (int x = 0; x < ours.getWidth(); ++x)
            {
                const auto a = ours.getPixelAt (x, y).getAlpha(), b = theirs.getPixelAt (x, y).getAlpha();
                lit += (a > 128 || b > 128) ? 1 : 0;
                differing += std::abs (a - b) > 128 ? 1 : 0;
            }
        EXPECT_GT (lit, 100);
        EXPECT_LE (differing, lit / 500) << "a hole where the quadrilaterals wind against each other, or a wrong width";
    }
}
} // namespace velmora
