#include "render/PixelLayer.h"

#include "support/AllocationCounter.h"
#include "support/NullGraphicsContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora
{
namespace
{
    const juce::Colour background (0xff202428);

    /** A layer over area painted with an opaque diagonal gradient, so neighbouring pixels differ. */
    PixelLayer gradientLayer (juce::Rectangle<float> area, float scale)
    {
        PixelLayer layer;
        layer.refresh (area, scale, 0, [area] (juce::Graphics& g)
            {
            g.setGradientFill (juce::ColourGradient (juce::Colours::orange, area.getTopLeft(), juce::Colours::teal, area.getBottomRight(), false));
            g.fillRect (area); });
        return layer;
    }

    /** A canvas of size logical pixels at scale with a panel's rounded clip, drawn into by draw (juce::Graphics&). */
    template <typename Draw>
    juce::Image paintCanvas (juce::Point<int> size, float scale, Draw&& draw)
    {
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float)size.x * scale), juce::roundToInt ((float)size.y * scale), false);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.fillAll (background);
        juce::Path clip;
        clip.addRoundedRectangle (1.0f, 1.0f, (float)size.x - 2.0f, (float)size.y - 2.0f, 6.0f);
        g.reduceClipRegion (clip);
        draw (g);
        return image;
    }

    /** The largest difference of one channel between two pictures of the same size. */
    int largestDifference (const juce::Image& a, const juce::Image& b)
    {
        int largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                largest = juce::jmax (largest, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()), std::abs (p.getBlue() - q.getBlue()));
            }
        return largest;
    }

    /** A shape with slanted, curved and fractional edges. */
    juce::Path awkwardShape()
    {
        juce::Path path;
        path.addEllipse (20.3f, 14.7f, 61.1f, 40.6f);
        path.addTriangle (90.2f, 12.5f, 140.7f, 70.1f, 70.4f, 66.6f);
        return path;
    }
} // namespace

TEST (PixelLayer, FillPathShowsThePixelsAFillWithTheLayersImageShows)
{
    // Case: scale, opacity; the layer starts between device pixels, so its image is placed by whole pixels
    struct Case
    {
        const char* name;
        float scale, opacity;
    };
    const Case cases[] = {
        { "scale 1, opaque", 1.0f, 1.0f },
        { "scale 2, opaque", 2.0f, 1.0f },
        { "scale 2, translucent", 2.0f, 0.4f },
        { "scale 1.5, translucent", 1.5f, 0.4f },
    };
    const juce::Rectangle<float> area (10.25f, 8.5f, 140.0f, 70.0f);
    const auto shape = awkwardShape();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layer = gradientLayer (area, c.scale);
        const auto expected = paintCanvas ({ 160, 90 }, c.scale, [&] (juce::Graphics& g)
            {
            g.setFillType (juce::FillType (layer.getImage(), layer.imageToLogical()));
            g.setOpacity (c.opacity);
            g.fillPath (shape); });
        const auto drawn = paintCanvas ({ 160, 90 }, c.scale, [&] (juce::Graphics& g)
            { layer.fillPath (g, shape, c.opacity); });
        // One level where the renderer splits a run of fully covered pixels differently.
        EXPECT_LE (largestDifference (drawn, expected), 1);
        EXPECT_GT (largestDifference (drawn, paintCanvas ({ 160, 90 }, c.scale, [] (juce::Graphics&) {})), 40) << "the shape is drawn";
    }
}

TEST (PixelLayer, FillPathDrawsNothingOutsideTheLayer)
{
    const juce::Rectangle<float> area (40.0f, 20.0f, 50.0f, 30.0f);
    const auto layer = gradientLayer (area, 2.0f);
    juce::Path everything;
    everything.addRectangle (0.0f, 0.0f, 160.0f, 90.0f);
    const auto image = paintCanvas ({ 160, 90 }, 2.0f, [&] (juce::Graphics& g)
        { layer.fillPath (g, everything); });

    EXPECT_EQ (image.getPixelAt (2 * 65, 2 * 35), layer.getImage().getPixelAt (2 * 25, 2 * 15)) << "inside: the layer's own pixel";
    for (const auto& outside : { juce::Point<int> { 2 * 39, 2 * 35 }, { 2 * 91, 2 * 35 }, { 2 * 65, 2 * 19 }, { 2 * 65, 2 * 51 } })
        EXPECT_EQ (image.getPixelAt (outside.x, outside.y), background) << outside.toString();
}

TEST (PixelLayer, ClearsForRepaintingOnlyWhenTheAreaScaleOrKeyChange)
{
    // Case: what changes after a first update of (10, 10, 50, 20) at scale 1 with key 3, whether it clears
    struct Case
    {
        const char* name;
        juce::Rectangle<float> area;
        float scale;
        juce::int64 key;
        bool clears;
    };
    const Case cases[] = {
        { "nothing", { 10.0f, 10.0f, 50.0f, 20.0f }, 1.0f, 3, false },
        { "the area moves", { 11.0f, 10.0f, 50.0f, 20.0f }, 1.0f, 3, true },
        { "the area grows", { 10.0f, 10.0f, 60.0f, 20.0f }, 1.0f, 3, true },
        { "the scale", { 10.0f, 10.0f, 50.0f, 20.0f }, 2.0f, 3, true },
        { "the key (a palette or an option)", { 10.0f, 10.0f, 50.0f, 20.0f }, 1.0f, 4, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PixelLayer layer;
        int paints = 0;
        const auto paintRed = [&paints] (juce::Graphics& g)
        {
            ++paints;
            g.fillAll (juce::Colours::red);
        };
        EXPECT_TRUE (layer.refresh ({ 10.0f, 10.0f, 50.0f, 20.0f }, 1.0f, 3, paintRed));
        EXPECT_EQ (layer.update (c.area, c.scale, c.key), c.clears);
        EXPECT_EQ (layer.getImage().getPixelAt (0, 0).getAlpha(), c.clears ? 0 : 255);
        EXPECT_EQ (layer.getImage().getWidth(), juce::roundToInt (c.area.getWidth() * c.scale));
        EXPECT_EQ (paints, 1);
    }
}

TEST (PixelLayer, StrokePathRepeatsAOnePixelStripDownTheWholeStroke)
{
    // The oscilloscope keeps its horizontal gradient as a strip one pixel tall.
    PixelLayer strip;
    strip.refresh ({ 0.0f, 10.0f, 160.0f, 1.0f }, 1.0f, 0, [] (juce::Graphics& g)
        { g.fillAll (juce::Colours::yellow); });
    juce::Path line;
    line.startNewSubPath (80.0f, 20.0f);
    line.lineTo (80.0f, 80.0f);
    const auto image = paintCanvas ({ 160, 90 }, 1.0f, [&] (juce::Graphics& g)
        { strip.strokePath (g, line, juce::PathStrokeType (4.0f)); });
    EXPECT_EQ (image.getPixelAt (80, 70), juce::Colours::yellow) << "far below the strip";
    EXPECT_EQ (image.getPixelAt (90, 70), background);
}

TEST (PixelLayer, ScrollLeftMovesThePictureAndClearsTheUncoveredStrip)
{
    PixelLayer layer;
    layer.refresh ({ 0.0f, 0.0f, 10.0f, 2.0f }, 1.0f, 0, [] (juce::Graphics& g)
        {
        g.setColour (juce::Colours::blue);
        g.fillRect (6, 0, 1, 2); });
    layer.scrollLeft (4);
    EXPECT_EQ (layer.getImage().getPixelAt (2, 1), juce::Colours::blue);
    EXPECT_EQ (layer.getImage().getPixelAt (6, 1).getAlpha(), 0);
    for (int x = 6; x < 10; ++x)
        EXPECT_EQ (layer.getImage().getPixelAt (x, 0).getAlpha(), 0) << x;
}

TEST (PixelLayer, DrawingItAllocatesNothingOfItsOwn)
{
    const auto layer = gradientLayer ({ 10.0f, 10.0f, 100.0f, 50.0f }, 2.0f);
    auto reveal = layer;
    const auto shape = awkwardShape();
    test::NullGraphicsContext context (2.0f);
    juce::Graphics g (context);
    reveal.fillRect (g, { 20.5f, 20.5f, 30.0f, 10.0f }); // builds the kept rectangle's storage
    reveal.strokePath (g, shape, juce::PathStrokeType (3.0f)); // and the kept outline's

    const test::ScopedAllocationCounter counter;
    layer.draw (g);
    layer.fillPath (g, shape, 0.5f);
    reveal.fillRect (g, { 20.5f, 22.5f, 30.0f, 8.0f });
    reveal.strokePath (g, shape, juce::PathStrokeType (3.0f));
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (context.fills, 6);
}
} // namespace velmora
