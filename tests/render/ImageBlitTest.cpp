#include "render/ImageBlit.h"

#include "support/Pictures.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora
{
namespace
{
    enum class Clip
    {
        none,
        rectangles, // one a single column wide
        path, // smoothed edges: pixels partly covered, alone and in runs
        excluded, // a rectangle cut out of the whole
        hairline // a long run covered by a 256th, which at partial opacity comes to nothing
    };

    void applyClip (juce::Graphics& g, Clip clip)
    {
        if (clip == Clip::rectangles)
        {
            juce::RectangleList<int> rectangles;
            rectangles.add ({ 2, 2, 9, 6 });
            rectangles.add ({ 14, 1, 1, 20 });
            rectangles.add ({ 3, 12, 150, 5 });
            g.reduceClipRegion (rectangles);
        }
        else if (clip == Clip::path)
        {
            juce::Path shape;
            shape.addEllipse (3.3f, 2.1f, 25.4f, 17.7f);
            shape.addTriangle (30.0f, 1.0f, 144.5f, 9.2f, 31.2f, 28.6f);
            g.reduceClipRegion (shape);
        }
        else if (clip == Clip::excluded)
        {
            g.excludeClipRegion ({ 8, 5, 6, 4 });
        }
        else if (clip == Clip::hairline)
        {
            juce::Path band;
            band.addRectangle (2.0f, 9.996f, 140.0f, 8.0f);
            g.reduceClipRegion (band);
        }
    }

    /** Paints over a copy of background twice, each time after setUp: once with the renderer's own call, once with
        the blit's (which returns whether it drew the pixels itself). Expects the same pixels, and the blit to have
        drawn them itself or not as expected in a build with the fast paths. */
    template <typename SetUp, typename RendererDraw, typename BlitDraw>
    void expectSamePixels (const juce::Image& background, SetUp&& setUp, RendererDraw&& rendererDraw, BlitDraw&& blitDraw, bool drawnByBlit)
    {
        const auto paint = [&] (auto&& draw)
        {
            auto window = background.createCopy();
            juce::Graphics g (window);
            setUp (g);
            draw (g);
            return window;
        };
        bool drawn = false;
        const auto actual = paint ([&] (juce::Graphics& g)
            { drawn = blitDraw (g); });
        EXPECT_EQ (test::differingPixels (paint (rendererDraw), actual), 0);
        EXPECT_EQ (drawn, drawnByBlit && rendererFastPathsBuilt()) << "without the fast paths g draws everything";
    }

    constexpr Clip allClips[] = { Clip::none, Clip::rectangles, Clip::path, Clip::excluded, Clip::hairline };

    bool isRectangles (Clip clip)
    {
        return clip == Clip::none || clip == Clip::rectangles || clip == Clip::excluded;
    }
} // namespace

TEST (ImageBlit, DrawsThePixelsTheRendererDraws)
{
    struct Placement
    {
        const char* name;
        float scale;
        juce::AffineTransform transform;
        bool drawnByBlit;
        juce::Graphics::ResamplingQuality quality = juce::Graphics::mediumResamplingQuality;
    };
    const Placement placements[] = {
        { "whole pixels", 1.0f, juce::AffineTransform::translation (5.0f, 4.0f), true },
        { "half a pixel off at low quality, which the renderer rounds", 1.0f, juce::AffineTransform::translation (5.5f, 3.6f), true, juce::Graphics::lowResamplingQuality },
        { "partly outside the target", 1.0f, juce::AffineTransform::translation (-7.0f, -3.0f), true },
        { "device pixels at scale 2", 2.0f, juce::AffineTransform::translation (11.0f, 7.0f).scaled (0.5f), true },
        { "device pixels at scale 1.5", 1.5f, juce::AffineTransform::translation (10.0f, 7.0f).scaled (1.0f / 1.5f), true },
        { "under an eighth of a pixel off, which the renderer rounds", 1.0f, juce::AffineTransform::translation (5.1f, 4.05f), true },
        { "half a pixel off, which the renderer resamples", 1.0f, juce::AffineTransform::translation (5.5f, 4.0f), false },
        { "enlarged", 2.0f, juce::AffineTransform::translation (5.0f, 4.0f), false },
        { "rotated", 1.0f, juce::AffineTransform::rotation (0.1f, 20.0f, 15.0f), false },
    };
    const float opacities[] = { 1.0f, 0.5f, 0.1f, 254.0f / 255.0f, 253.0f / 255.0f };

    juce::Random random (11);
    const auto argbSource = test::randomPicture (150, 30, random);
    {
        // Rows of opaque pixels (copied whole) with one translucent pixel somewhere, and rows with colour above
        // their alpha, which no premultiplied colour has but the blend clamps.
        const juce::Image::BitmapData pixels (argbSource, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
            {
                auto& pixel = *reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                if (y % 3 == 0)
                    pixel.setARGB ((juce::uint8)random.nextInt (128), 255, 255, (juce::uint8)random.nextInt (256));
                else if (y % 3 == 1)
                    pixel.setARGB (x == 40 + 3 * y ? 128 : 255, (juce::uint8)random.nextInt (256), 0, (juce::uint8)random.nextInt (128));
            }
    }
    const auto rgbSource = test::randomPicture (150, 30, random).convertedToFormat (juce::Image::RGB);
    // Part of a larger picture: its rows lie further apart than its width.
    const auto partSource = test::randomPicture (170, 40, random).getClippedImage ({ 7, 3, 150, 30 });
    const auto background = test::randomPicture (330, 80, random); // semi-transparent too, so sums clamp

    for (const auto& placement : placements)
        for (const auto clip : allClips)
            for (const auto opacity : opacities)
                for (const auto* source : { &argbSource, &rgbSource, &partSource })
                    for (const bool inLayer : { false, true })
                    {
                        SCOPED_TRACE (juce::String (placement.name) + ", clip " + juce::String ((int)clip) + ", opacity "
                            + juce::String (opacity) + (source == &rgbSource ? ", RGB" : source == &partSource ? ", part"
                                                                                                               : ", ARGB")
                            + (inLayer ? ", in a layer" : ""));
                        const auto setUp = [&] (juce::Graphics& g)
                        {
                            g.addTransform (juce::AffineTransform::scale (placement.scale));
                            applyClip (g, clip);
                            g.setImageResamplingQuality (placement.quality);
                            if (inLayer)
                                g.beginTransparencyLayer (0.7f);
                            g.setOpacity (opacity);
                        };
                        const auto endLayer = [inLayer] (juce::Graphics& g)
                        {
                            if (inLayer)
                                g.endTransparencyLayer();
                        };
                        expectSamePixels (
                            background, setUp, [&] (juce::Graphics& g)
                            {
                                g.drawImageTransformed (*source, placement.transform);
                                endLayer (g); },
                            [&] (juce::Graphics& g)
                            {
                                const auto drawn = blitImageTransformed (g, *source, placement.transform);
                                endLayer (g);
                                return drawn; },
                            placement.drawnByBlit);
                    }
}

TEST (ImageBlit, LeavesOtherTargetsToTheRenderer)
{
    juce::Random random (5);
    const auto source = test::randomPicture (20, 10, random);
    const auto paint = [&] (auto&& draw)
    {
        juce::Image window (juce::Image::RGB, 30, 20, true);
        juce::Graphics g (window);
        g.reduceClipRegion (juce::Rectangle<int> (2, 1, 20, 15));
        draw (g);
        return window;
    };
    bool drawnByBlit = true;
    const auto actual = paint ([&] (juce::Graphics& g)
        { drawnByBlit = blitImageAt (g, source, 3, 2); });
    EXPECT_FALSE (drawnByBlit);
    EXPECT_EQ (test::differingPixels (paint ([&] (juce::Graphics& g)
                                          { g.drawImageAt (source, 3, 2); }),
                   actual),
        0);
}

TEST (ImageBlit, FillsThePixelsTheRendererFills)
{
    struct Placement
    {
        const char* name;
        juce::AffineTransform transform;
        bool filledByBlit;
    };
    const Placement placements[] = {
        { "moved", juce::AffineTransform::translation (3.0f, 2.0f), true },
        { "scale 2", juce::AffineTransform::scale (2.0f), true },
        { "scale 1.5, edges between pixels", juce::AffineTransform::scale (1.5f), true },
        { "rotated", juce::AffineTransform::rotation (0.2f), false },
    };
    const juce::Rectangle<int> areas[] = { { 4, 3, 30, 14 }, { -5, 10, 300, 3 }, { 9, 9, 1, 1 } };
    juce::Random random (9);
    const auto background = test::randomPicture (330, 80, random);

    for (const auto& placement : placements)
        for (const auto clip : allClips)
            for (const auto colour : { juce::Colour (0xff3a7bd5), juce::Colour (0x80ff2010), juce::Colour (0x03ffffff) })
                for (const auto& area : areas)
                {
                    SCOPED_TRACE (juce::String (placement.name) + ", clip " + juce::String ((int)clip) + ", colour "
                        + colour.toDisplayString (true) + ", area " + area.toString());
                    const auto setUp = [&] (juce::Graphics& g)
                    {
                        g.addTransform (placement.transform);
                        applyClip (g, clip);
                        g.setColour (colour);
                    };
                    expectSamePixels (
                        background, setUp, [&] (juce::Graphics& g)
                        { g.fillRect (area); },
                        [&] (juce::Graphics& g)
                        { return fillRectangle (g, area); },
                        placement.filledByBlit && isRectangles (clip));
                }

    // A gradient is the renderer's.
    auto window = background.createCopy();
    juce::Graphics g (window);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 100.0f, 0.0f, false));
    EXPECT_FALSE (fillRectangle (g, { 2, 2, 50, 20 }));
}

TEST (ImageBlit, FillsAPathWithARepeatedImageAsTheRendererDoes)
{
    struct Placement
    {
        const char* name;
        float scale;
        juce::AffineTransform imageTransform; // the fill's, in the scaled context's coordinates
        bool filledByBlit;
    };
    const Placement placements[] = {
        { "whole pixels", 1.0f, juce::AffineTransform::translation (5.0f, 4.0f), true },
        { "left of and above the target", 1.0f, juce::AffineTransform::translation (-23.0f, -9.0f), true },
        { "device pixels at scale 2", 2.0f, juce::AffineTransform::translation (11.0f, 7.0f).scaled (0.5f), true },
        { "half a pixel off", 1.0f, juce::AffineTransform::translation (5.5f, 4.0f), false },
        { "enlarged", 2.0f, juce::AffineTransform::translation (5.0f, 4.0f), false },
    };
    juce::Path shapes[7];
    {
        // A thin stroke (runs of a few pixels, lone pixels), a broad shape over several repeats of the image, a
        // flat stroke whose top row is covered by a 256th along its length, a dense noisy trace that crosses each
        // row dozens of times and runs off every side of the target, overlapping shapes filled even-odd, a
        // self-overlapping stroke right of the cut-out clip's hole (rows it shares lose their inner points only
        // where the renderer cuts the hole out of them), and two nearly flat spikes whose first steps land
        // pixels left of their tips, where the renderer clamps them to its table's side.
        juce::Path line;
        line.startNewSubPath (2.0f, 20.0f);
        for (int i = 1; i < 30; ++i)
            line.lineTo (2.0f + 5.0f * (float)i, 20.0f + 14.0f * std::sin ((float)i * 0.7f));
        juce::PathStrokeType (2.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt).createStrokedPath (shapes[0], line);
        shapes[1].addEllipse (6.3f, 1.7f, 130.0f, 33.5f);
        shapes[2].addRectangle (3.0f, 18.996f, 140.0f, 2.008f);
        juce::Random noise (5);
        juce::Path trace;
        trace.startNewSubPath (-12.0f, 40.0f);
        for (int i = 1; i < 400; ++i)
            trace.lineTo (-12.0f + 0.9f * (float)i, 40.0f + 50.0f * (noise.nextFloat() - 0.5f) * std::sin ((float)i * 0.05f));
        juce::PathStrokeType (4.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt).createStrokedPath (shapes[3], trace);
        shapes[4].addEllipse (10.2f, 3.1f, 90.0f, 30.4f);
        shapes[4].addEllipse (40.7f, 8.3f, 90.0f, 24.9f);
        shapes[4].addStar ({ 70.0f, 20.0f }, 7, 6.0f, 19.0f, 0.3f);
        shapes[4].setUsingNonZeroWinding (false);
        juce::Path right;
        right.startNewSubPath (60.0f, 20.0f);
        for (int i = 1; i < 200; ++i)
            right.lineTo (60.0f + 0.9f * (float)i, 20.0f + 36.0f * (noise.nextFloat() - 0.5f));
        juce::PathStrokeType (4.5f, juce::PathStrokeType::beveled, juce::PathStrokeType::butt).createStrokedPath (shapes[5], right);
        for (const auto tipX : { 40.0f, 40.3f })
            shapes[6].addTriangle (240.0f, 7680.6f / 256.0f, tipX, 7680.0f / 256.0f, 240.0f, 7679.4f / 256.0f);
    }
    juce::Random random (13);
    const auto strip = test::randomPicture (37, 1, random);
    const auto argbTile = test::randomPicture (20, 13, random);
    const auto rgbTile = test::randomPicture (20, 13, random).convertedToFormat (juce::Image::RGB);
    const auto background = test::randomPicture (330, 80, random);

    for (const auto& placement : placements)
        for (const auto clip : allClips)
            for (const auto opacity : { 1.0f, 0.16f, 0.02f, 0.0f, 254.0f / 255.0f })
                for (const auto* image : { &strip, &argbTile, &rgbTile })
                    for (const auto& shape : shapes)
                    {
                        SCOPED_TRACE (juce::String (placement.name) + ", clip " + juce::String ((int)clip) + ", opacity "
                            + juce::String (opacity) + ", image " + juce::String (image->getWidth()) + "x"
                            + juce::String (image->getHeight()) + ", shape " + juce::String ((int)(&shape - shapes)));
                        const auto setUp = [&] (juce::Graphics& g)
                        {
                            g.addTransform (juce::AffineTransform::scale (placement.scale));
                            applyClip (g, clip);
                            g.setFillType (juce::FillType (*image, placement.imageTransform));
                            g.setOpacity (opacity);
                        };
                        expectSamePixels (
                            background, setUp, [&] (juce::Graphics& g)
                            { g.fillPath (shape); },
                            [&] (juce::Graphics& g)
                            { return fillPathWithImage (g, shape); },
                            placement.filledByBlit);
                    }

    // So is a shape with a point that is not a number or lies far beyond any window.
    for (const auto odd : { juce::Point<float> (std::numeric_limits<float>::quiet_NaN(), 15.0f), juce::Point<float> (3.0e9f, 15.0f),
             juce::Point<float> (20.0f, 9.0e6f) })
    {
        juce::Path shape;
        shape.startNewSubPath (2.0f, 2.0f);
        shape.lineTo (odd);
        shape.lineTo (40.0f, 30.0f);
        shape.closeSubPath();
        const auto setUp = [&] (juce::Graphics& g)
        { g.setFillType (juce::FillType (argbTile, juce::AffineTransform::translation (5.0f, 4.0f))); };
        expectSamePixels (
            background, setUp, [&] (juce::Graphics& g)
            { g.fillPath (shape); },
            [&] (juce::Graphics& g)
            { return fillPathWithImage (g, shape); },
            false);
    }

    // A colour or a gradient is the renderer's.
    auto window = background.createCopy();
    juce::Graphics g (window);
    g.setColour (juce::Colours::red);
    EXPECT_FALSE (fillPathWithImage (g, shapes[1]));
}
} // namespace velmora
