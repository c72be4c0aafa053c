#include "panels/SpectrogramPanel.h"

#include "panels/PanelHelpers.h"
#include "processor/StateTree.h"
#include "support/MeterTestSupport.h"
#include "support/Signals.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace velmora
{
namespace
{
    using namespace velmora::test;
    using spectrogramOptions::Scroll;
    using spectrogramOptions::Speed;
    constexpr float tickSeconds = 1.0f / 60.0f;
    constexpr int samplesPerTick = 800;

    struct SpectrogramFixture
    {
        explicit SpectrogramFixture (int width = 300, int height = 200)
            : panel (std::make_unique<SpectrogramPanel> (context, makePanelNode (PanelType::spectrogram, 1.0)))
        {
            panel->setBounds (0, 0, width, height);
        }

        /** Stores a choice in the node as the editor's restore would, without telling the panel. */
        template <typename Choice>
        void setOption (OptionId<Choice> option, Choice choice)
        {
            panel->node.setProperty (getOptionKey (option), (int)choice, nullptr);
        }

        /** One editor tick with the next block of the signal. */
        void tick (const juce::AudioBuffer<float>& signal, int block)
        {
            const auto start = (block * samplesPerTick) % (signal.getNumSamples() - samplesPerTick);
            panel->pushSamples (signal.getReadPointer (0, start), signal.getReadPointer (1, start), samplesPerTick);
            panel->timerTick (tickSeconds);
        }

        void play (const juce::AudioBuffer<float>& signal, int ticks)
        {
            for (int i = 0; i < ticks; ++i)
                tick (signal, i);
        }

        /** A tick on which the host sent nothing. */
        void idleTick()
        {
            panel->pushSamples (nullptr, nullptr, 0);
            panel->timerTick (tickSeconds);
        }

        uint8_t indexAt (int x, int y) const
        {
            return panel->levelIndices[(size_t)(y * panel->image.getWidth() + x)];
        }

        PanelContext context;
        std::unique_ptr<SpectrogramPanel> panel;
    };

    /** The picture holds the index's ramp colour at the index's opacity. The image stores it premultiplied, so the
        colour read back is exact only to within the rounding of that opacity. */
    void expectPixel (const juce::Image& image, int x, int y, int palette, int index)
    {
        LevelColourTable table;
        makeLevelColourTable (theme::getPalette (palette), table);
        const auto expected = table[(size_t)index];
        const auto actual = image.getPixelAt (x, y);
        const int alpha = SpectrogramPanel::indexAlpha (index);
        EXPECT_EQ (actual.getAlpha(), alpha);
        const auto tolerance = 256 / juce::jmax (alpha, 1) + 1;
        EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance);
        EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance);
        EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance);
    }

    /** Row of the picture showing the frequency when it scrolls left: point p sits in row height - 1 - p. */
    int rowOf (double frequencyHz, int height)
    {
        const auto p = std::log (frequencyHz / 20.0) / std::log (1000.0) * (height - 1);
        return height - 1 - (int)std::lround (p);
    }
} // namespace

TEST (SpectrogramPanel, KeepsAtLeastAFourByFourPicture)
{
    // Case: panel size, picture size
    struct Case
    {
        const char* name;
        int width, height, imageWidth, imageHeight;
    };
    const Case cases[] = {
        { "no room at all", 0, 0, 4, 4 },
        { "content 1 x 2", 15, 26, 4, 4 },
        { "content as laid out", 300, 200, 286, 176 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrogramFixture f (c.width, c.height);
        f.play (noise (1, -20.0, 0.2), 3);
        EXPECT_EQ (f.panel->image.getWidth(), c.imageWidth);
        EXPECT_EQ (f.panel->image.getHeight(), c.imageHeight);
        EXPECT_EQ (f.panel->levelIndices.size(), (size_t)(c.imageWidth * c.imageHeight));
    }
}

TEST (SpectrogramPanel, StandsStillWithoutAudioAndScrollsInTheLowestColourWithSilence)
{
    SpectrogramFixture f;
    f.play (sine (1000.0, -6.0, 0.5), 20);
    const auto before = f.panel->levelIndices;
    const auto row = rowOf (1000.0, f.panel->image.getHeight());
    const auto right = f.panel->image.getWidth() - 1;
    ASSERT_GT (f.indexAt (right, row), 200);

    for (int i = 0; i < 10; ++i)
        f.idleTick();
    EXPECT_EQ (f.panel->levelIndices, before);

    // Medium speed: two columns per tick. The tone takes about 60 ticks to leave the frame and fade through the
    // 40 ms smoothing to the floor; a picture's width later it has scrolled out on the left.
    const auto quiet = silence (0.5);
    f.play (quiet, 100 + f.panel->image.getWidth() / 2);
    EXPECT_TRUE (std::all_of (f.panel->levelIndices.begin(), f.panel->levelIndices.end(), [] (uint8_t i)
        { return i == 0; }));
    expectPixel (f.panel->image, right, row, 0, 0);
}

TEST (SpectrogramPanel, ScrollsTheSpeedsPixelCountPerTick)
{
    // Case: Scroll and Speed choices, new columns (scrolling left) or rows (scrolling down) per tick
    struct Case
    {
        const char* name;
        Scroll scroll;
        Speed speed;
        int lines;
    };
    const Case cases[] = {
        { "left, slow", Scroll::left, Speed::slow, 1 },
        { "left, medium", Scroll::left, Speed::medium, 2 },
        { "left, fast", Scroll::left, Speed::fast, 4 },
        { "down, medium", Scroll::down, Speed::medium, 2 },
        { "down, fast", Scroll::down, Speed::fast, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrogramFixture f;
        f.setOption (spectrogramOptions::scroll, c.scroll);
        f.setOption (spectrogramOptions::speed, c.speed);
        // A whole frame of the tone first, so that the first analysed spectrum already shows it.
        const auto tone = sine (1000.0, 0.0, 0.5);
        f.panel->pushSamples (tone.getReadPointer (0), tone.getReadPointer (1), 4096);
        f.play (tone, 3);

        // Lit pixels along the time axis through the tone.
        const auto w = f.panel->image.getWidth();
        const auto h = f.panel->image.getHeight();
        const auto toneColumn = (int)std::lround (std::log (1000.0 / 20.0) / std::log (1000.0) * (w - 1));
        int lit = 0;
        for (int t = 0; t < (c.scroll == Scroll::left ? w : h); ++t)
            lit += (c.scroll == Scroll::left ? f.indexAt (t, rowOf (1000.0, h)) : f.indexAt (toneColumn, t)) > 0 ? 1 : 0;
        EXPECT_EQ (lit, 3 * c.lines);
    }
}

TEST (SpectrogramPanel, PutsATonesLineWhereTheGridPutsItsFrequencyInBothDirections)
{
    for (const auto scroll : { Scroll::left, Scroll::down })
    {
        SCOPED_TRACE (scroll == Scroll::left ? "scrolls left: newest column at the right, frequency upwards" : "scrolls down: newest row at the top, frequency rightwards");
        SpectrogramFixture f;
        f.setOption (spectrogramOptions::scroll, scroll);
        f.setOption (spectrogramOptions::slope, SlopeChoice::flat);
        f.play (sine (1000.0, -30.0, 0.5), 20); // in the middle of the range, so one pixel is the brightest

        const auto w = f.panel->image.getWidth();
        const auto h = f.panel->image.getHeight();
        // The brightest pixel of the newest spectrum.
        int best = 0;
        const auto along = scroll == Scroll::left ? h : w;
        for (int i = 1; i < along; ++i)
        {
            const auto at = [&] (int k)
            { return scroll == Scroll::left ? f.indexAt (w - 1, k) : f.indexAt (k, 0); };
            if (at (i) > at (best))
                best = i;
        }

        // The grid line for 1 kHz, as drawFrequencyGrid places it over the same area.
        const juce::Rectangle<float> area (0.0f, 0.0f, (float)w, (float)h);
        const auto r = std::log (1000.0f / 20.0f) / std::log (20000.0f / 20.0f);
        const auto gridLine = scroll == Scroll::left ? (int)(area.getBottom() - r * area.getHeight()) : (int)(area.getX() + r * area.getWidth());
        EXPECT_NEAR (best, gridLine, 1);
    }
}

TEST (SpectrogramPanel, ClearsThePictureWhenAnyOptionChanges)
{
    for (const auto& option : getPanelOptions (PanelType::spectrogram))
    {
        const juce::String key (option.key);
        SCOPED_TRACE (option.label);
        SpectrogramFixture f;
        const auto tone = sine (1000.0, -6.0, 0.5);
        f.play (tone, 10);
        f.panel->setOption (key, 1 - f.panel->getOption (key));
        f.idleTick();
        ASSERT_TRUE (f.panel->image.isValid());
        EXPECT_TRUE (std::all_of (f.panel->levelIndices.begin(), f.panel->levelIndices.end(), [] (uint8_t i)
            { return i == 0; }));
        expectPixel (f.panel->image, 0, 0, 0, 0);
    }
}

TEST (SpectrogramPanel, RecoloursThePictureForANewPaletteWithoutLosingIt)
{
    SpectrogramFixture f;
    f.play (sine (1000.0, -6.0, 0.5), 20);
    const auto before = f.panel->levelIndices;
    const auto row = rowOf (1000.0, f.panel->image.getHeight());
    const auto x = f.panel->image.getWidth() - 1;
    const auto index = f.indexAt (x, row);
    ASSERT_GT (index, 200);

    f.context.palette = 4;
    f.idleTick();
    EXPECT_EQ (f.panel->levelIndices, before);
    expectPixel (f.panel->image, x, row, 4, index);
    expectPixel (f.panel->image, 0, 0, 4, 0);
}

TEST (SpectrogramPanel, MapsTheRangeTopToFullOpacityAndTheFloorToAFaintTwenty)
{
    // Case: level against the 90 dB range (-100 .. -10 dB), index, opacity
    struct Case
    {
        const char* name;
        float levelDb;
        int index, alpha;
    };
    const Case cases[] = {
        { "at the top", -10.0f, 255, 255 },
        { "above the top", 3.0f, 255, 255 },
        { "at the floor", -100.0f, 0, 20 },
        { "below the floor", -200.0f, 0, 20 },
        { "no level at all", -std::numeric_limits<float>::infinity(), 0, 20 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto index = SpectrogramPanel::levelIndex (c.levelDb, -100.0f, -10.0f);
        EXPECT_EQ (index, c.index);
        EXPECT_EQ (SpectrogramPanel::indexAlpha (index), c.alpha);
    }

    // End to end: a full-scale tone lands at full opacity in the ramp's brightest colour, silence at 20 of 255.
    SpectrogramFixture f;
    f.setOption (spectrogramOptions::slope, SlopeChoice::flat);
    f.play (sine (700.0, 0.0, 0.5), 20);
    const auto x = f.panel->image.getWidth() - 1;
    EXPECT_EQ (f.panel->image.getPixelAt (x, rowOf (700.0, f.panel->image.getHeight())), theme::getPalette (0).ramp[4]);
    EXPECT_EQ (f.panel->image.getPixelAt (x, 0).getAlpha(), 20);
}

TEST (SpectrogramPanel, DrawsThePictureAtTheContentsCorner)
{
    SpectrogramFixture f;
    f.setOption (spectrogramOptions::slope, SlopeChoice::flat);
    f.play (sine (700.0, 0.0, 0.5), 20); // away from the grid lines
    const auto snapshot = f.panel->createComponentSnapshot (f.panel->getLocalBounds());
    const auto content = f.panel->contentBounds();
    const auto x = f.panel->image.getWidth() - 1;
    const auto y = rowOf (700.0, f.panel->image.getHeight());
    EXPECT_EQ (snapshot.getPixelAt ((int)content.getX() + x, (int)content.getY() + y), theme::getPalette (0).ramp[4]);
}

TEST (SpectrogramPanel, AComposedPictureScrollsWithWhatTheBlendedOneShows)
{
    // Where the window composes the frames, the panel keeps the picture composed over its frame, moves the
    // composite with the picture, composes only the new columns and claims the area as opaque, so the window paints
    // nothing under it. Painted so, with something else under the claimed area, after one tick or several (more
    // than the picture is wide) and across a palette change, it must look exactly as the panel that blends the
    // picture over its own frame.
    const auto programme = noise (3, -15.0, 2.0);
    for (const auto scale : { 1.0f, 2.0f })
        for (const auto speed : { Speed::slow, Speed::fast })
        {
            SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + ", speed " + juce::String ((int)speed));
            SpectrogramFixture composed (64, 150), blended (64, 150); // narrow, so the oldest columns soon hold sound
            composed.panel->setFrameDrawnByParent (true);
            int block = 0;
            bool claimed = false;
            for (const auto ticks : { 1, 1, 3, 1, 70, 1, 2, 1, 1 })
            {
                for (auto* f : { &composed, &blended })
                {
                    f->setOption (spectrogramOptions::speed, speed);
                    f->context.palette = block > 40 ? 3 : 0;
                    for (int i = 0; i < ticks; ++i)
                        f->tick (programme, block + i);
                }
                block += ticks;
                const auto opaque = composed.panel->getOpaqueArea (scale);
                claimed = claimed || ! opaque.isEmpty();
                EXPECT_TRUE (blended.panel->getOpaqueArea (scale).isEmpty());

                EXPECT_EQ (differingPixels (paintOverClaimedArea (*composed.panel, scale), snapshot (*blended.panel, scale)), 0);
            }
            EXPECT_TRUE (claimed);
        }

    // Scrolling down, the picture moves along the frame's gradient: it is blended as before and nothing is claimed.
    SpectrogramFixture down (260, 150);
    down.panel->setFrameDrawnByParent (true);
    down.setOption (spectrogramOptions::scroll, Scroll::down);
    for (int i = 0; i < 3; ++i)
    {
        down.tick (programme, i);
        down.panel->createComponentSnapshot (down.panel->getLocalBounds(), true, 2.0f);
    }
    EXPECT_TRUE (down.panel->getOpaqueArea (2.0f).isEmpty());
}

TEST (SpectrogramPanel, AllocatesNothingOfItsOwnInASteadyTickOrPaint)
{
    for (const auto scroll : { Scroll::left, Scroll::down })
    {
        SCOPED_TRACE ((int)scroll);
        SpectrogramFixture f (700, 300);
        f.setOption (spectrogramOptions::scroll, scroll);
        const auto programme = noise (9, -12.0, 1.0);
        f.play (programme, 5);
        int block = 0;
        const auto tick = [&]
        {
            f.tick (programme, block++);
            f.idleTick();
        };
        expectTicksAndPaintsAllocateNothing (*f.panel, tick, 30, paintsAllocateNothingAt (2.0f) ? 2.0f : 1.0f);
    }
}
} // namespace velmora
