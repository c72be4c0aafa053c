#include "render/UpscaledImage.h"

#include "support/Pictures.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    /** A window of size logical pixels at scale over a background that varies pixel by pixel, drawn into by draw
        inside clip (logical) when clip is not empty. */
    template <typename Draw>
    juce::Image paintWindow (juce::Point<int> size, float scale, juce::Rectangle<int> clip, Draw&& draw)
    {
        juce::Image window (juce::Image::ARGB, juce::roundToInt ((float)size.x * scale), juce::roundToInt ((float)size.y * scale), false);
        for (int y = 0; y < window.getHeight(); ++y)
            for (int x = 0; x < window.getWidth(); ++x)
                window.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 5), (juce::uint8) (x * y), (juce::uint8)255));
        juce::Graphics g (window);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (! clip.isEmpty())
            g.reduceClipRegion (clip);
        draw (g);
        return window;
    }
} // namespace

TEST (UpscaledImage, DrawsThePixelsTheRendererDrawsAtEveryScale)
{
    struct Case
    {
        int width, height;
        juce::Point<int> position;
        float scale;
        float opacity;
        juce::Rectangle<int> content; // empty: the whole picture; else transparent outside it
    };
    const Case cases[] = {
        { 37, 23, { 5, 3 }, 2.0f, 1.0f, {} }, // the enlarged path: centre, edges and corners
        { 1, 1, { 2, 2 }, 2.0f, 1.0f, {} }, // a single pixel: every sample is an edge
        { 1, 9, { 0, 4 }, 2.0f, 1.0f, {} },
        { 12, 1, { 3, 0 }, 2.0f, 1.0f, {} },
        { 40, 30, { 4, 6 }, 2.0f, 0.6f, {} }, // the context's opacity applies as it does to drawImageAt
        { 40, 30, { 4, 6 }, 1.0f, 1.0f, {} }, // the renderer's own paths
        { 40, 30, { 4, 6 }, 1.5f, 1.0f, {} },
        { 40, 30, { 4, 6 }, 3.0f, 1.0f, {} },
        // Only the content and the enlargement's reach around it are drawn; the rest is transparent anyway.
        { 40, 30, { 4, 6 }, 2.0f, 1.0f, { 9, 7, 5, 11 } },
        { 40, 30, { 4, 6 }, 2.0f, 1.0f, { 0, 0, 1, 1 } },
        { 40, 30, { 4, 6 }, 2.0f, 1.0f, { 35, 20, 5, 10 } },
        { 40, 30, { 4, 6 }, 1.0f, 1.0f, { 9, 7, 5, 11 } },
        { 40, 30, { 4, 6 }, 1.5f, 1.0f, { 9, 7, 5, 11 } },
    };
    juce::Random random (7);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " at scale " + juce::String (c.scale)
            + " opacity " + juce::String (c.opacity) + " content " + c.content.toString());
        auto picture = test::randomPicture (c.width, c.height, random);
        const auto content = c.content.isEmpty() ? picture.getBounds() : c.content;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (! content.contains (x, y))
                    picture.setPixelAt (x, y, juce::Colours::transparentBlack);
        const juce::Point<int> windowSize { c.position.x + c.width + 6, c.position.y + c.height + 5 };
        const auto expected = paintWindow (windowSize, c.scale, {}, [&] (juce::Graphics& g)
            {
            g.setOpacity (c.opacity);
            g.drawImageAt (picture, c.position.x, c.position.y); });
        UpscaledImage upscaled;
        const auto actual = paintWindow (windowSize, c.scale, {}, [&] (juce::Graphics& g)
            {
            g.setOpacity (c.opacity);
            upscaled.draw (g, picture, c.position.x, c.position.y, content); });
        EXPECT_EQ (test::differingPixels (expected, actual), 0);
    }
}

TEST (UpscaledImage, APartialRepaintShowsWhatAWholeOneShowsThere)
{
    // The renderer's own enlargement rounds the last column of a clip differently by a level; this picture is
    // the same wherever the clip falls, so a window repainted in pieces equals one painted whole.
    juce::Random random (3);
    const auto picture = test::randomPicture (40, 30, random);
    const juce::Point<int> windowSize { 50, 40 };
    const juce::Rectangle<int> clip { 11, 9, 17, 13 };
    UpscaledImage upscaled;
    const auto whole = paintWindow (windowSize, 2.0f, {}, [&] (juce::Graphics& g)
        { upscaled.draw (g, picture, 4, 6); });
    const auto part = paintWindow (windowSize, 2.0f, clip, [&] (juce::Graphics& g)
        { upscaled.draw (g, picture, 4, 6); });
    const auto background = paintWindow (windowSize, 2.0f, {}, [] (juce::Graphics&) {});
    const auto deviceClip = clip * 2;
    int wrong = 0;
    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            wrong += part.getPixelAt (x, y) != (deviceClip.contains (x, y) ? whole : background).getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (wrong, 0);

    // The same object with a changed picture: nothing of the earlier one shows.
    const auto second = test::randomPicture (40, 30, random);
    UpscaledImage fresh;
    const auto drawSecond = [&] (UpscaledImage& drawer)
    {
        return paintWindow (windowSize, 2.0f, {}, [&] (juce::Graphics& g)
            { drawer.draw (g, second, 4, 6); });
    };
    EXPECT_EQ (test::differingPixels (drawSecond (upscaled), drawSecond (fresh)), 0);
}
} // namespace velmora
