#include "panels/LevelsPanel.h"

#include "processor/StateTree.h"
#include "support/MeterTestSupport.h"
#include "support/PanelTestSupport.h"
#include "support/Signals.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora
{
namespace
{
    using levelsOptions::Look;
    using levelsOptions::Range;
    using levelsOptions::Show;

    constexpr float ceilingDb = 3.0f;

    struct LevelsFixture
    {
        explicit LevelsFixture (int width = 160, int height = 240)
            : panel (context, makePanelNode (PanelType::levels, 1.0))
        {
            panel.setBounds (0, 0, width, height);
        }

        /** Pushes samples (the same in both channels) and ends the tick. */
        void tick (const std::vector<float>& samples, float dt)
        {
            panel.pushSamples (samples.data(), samples.data(), (int)samples.size());
            panel.timerTick (dt);
        }

        /** The same panel before any sound. */
        juce::Image silentSnapshot (float scale = 1.0f)
        {
            LevelsPanel silent (context, panel.node.createCopy());
            silent.setBounds (panel.getBounds());
            return test::snapshot (silent, scale);
        }

        /** The bar area of a panel tall and wide enough for the read-out strip and the scale column. */
        juce::Rectangle<float> barArea() const
        {
            return panel.contentBounds().withTrimmedTop (26.0f).withTrimmedLeft (18.0f);
        }

        float levelToY (float levelDb, float floorDb = -60.0f) const
        {
            const auto area = barArea();
            return area.getBottom() - area.getHeight() * (levelDb - floorDb) / (ceilingDb - floorDb);
        }

        juce::Rectangle<float> bar (int index) const
        {
            const auto area = barArea();
            const auto width = (area.getWidth() - 4.0f) / 2.0f;
            return area.withX (area.getX() + (float)index * (width + 4.0f)).withWidth (width);
        }

        PanelContext context;
        LevelsPanel panel;
    };

    std::vector<float> singleSample (float value)
    {
        std::vector<float> samples (480, 0.0f);
        samples[100] = value;
        return samples;
    }

    /** The largest difference from reference in a logical area: how strongly something is drawn there. */
    int strongestDifference (const juce::Image& image, const juce::Image& reference, juce::Rectangle<float> area)
    {
        int strongest = 0;
        const auto box = area.getSmallestIntegerContainer();
        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                strongest = juce::jmax (strongest, test::colourDistance (image.getPixelAt (x, y), reference.getPixelAt (x, y)));
        return strongest;
    }
} // namespace

TEST (LevelsPanel, PeakFallsAt24DbPerSecondAndTheHoldWaitsThenFallsAt12)
{
    LevelsFixture f;
    constexpr float dt = 0.0625f; // exact in binary, so 24 ticks are exactly the 1.5 s hold
    f.tick (singleSample (0.5f), dt);
    const auto start = 20.0f * std::log10 (0.5f);

    for (int i = 0; i < 24; ++i)
        f.tick ({}, dt);
    EXPECT_NEAR (f.panel.peakDb[0], start - 24.0f * 1.5f, 1.0e-3f);
    EXPECT_NEAR (f.panel.holdDb[0], start, 1.0e-4f) << "the hold marker stays for 1.5 s";

    for (int i = 0; i < 8; ++i)
        f.tick ({}, dt);
    EXPECT_NEAR (f.panel.peakDb[0], start - 24.0f * 2.0f, 1.0e-3f);
    EXPECT_NEAR (f.panel.holdDb[0], start - 12.0f * 0.5f, 1.0e-3f);

    // The marker is drawn where the hold is now, not where the peak was.
    const auto image = test::snapshot (f.panel);
    const auto x = (int)f.bar (0).getCentreX();
    EXPECT_GT (image.getPixelAt (x, (int)f.levelToY (f.panel.holdDb[0])).getPerceivedBrightness(), 0.6f);
    EXPECT_LT (image.getPixelAt (x, (int)f.levelToY (start)).getPerceivedBrightness(), 0.3f);
}

TEST (LevelsPanel, RmsOfAFullScaleSineSettlesAtMinus3DbWithA300MsTimeConstant)
{
    LevelsFixture f;
    const auto block = test::sineSamples (1000.0, 1.0f, 960); // 20 ms, whole periods of 1 kHz
    for (int i = 0; i < 15; ++i)
        f.tick (block, 0.02f);
    EXPECT_NEAR (10.0 * std::log10 (f.panel.meanSquare[0]), 10.0 * std::log10 (0.5 * (1.0 - std::exp (-1.0))), 0.02)
        << "one time constant reaches 63 % of the power";

    for (int i = 0; i < 135; ++i)
        f.tick (block, 0.02f);
    EXPECT_NEAR (10.0 * std::log10 (f.panel.meanSquare[0]), -3.01, 0.01);
}

TEST (LevelsPanel, BarReachesItsLevelInEitherLookAtEveryScale)
{
    // Case: name, "Look" choice, display scale, allowed distance of the lit top below the level line
    struct Case
    {
        const char* name;
        Look look;
        float scale;
        float below;
    };
    const Case cases[] = {
        { "LED segments light up to half a pixel above the level", Look::ledSegments, 1.0f, 4.0f },
        { "LED segments at scale 2", Look::ledSegments, 2.0f, 4.0f },
        { "smooth bar ends on the level", Look::smooth, 1.0f, 1.0f },
        { "smooth bar at scale 2", Look::smooth, 2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelsFixture f;
        f.panel.setOption (levelsOptions::show, Show::rms); // its level lies 3 dB under the hold marker of the sine's peak
        f.panel.setOption (levelsOptions::look, c.look);
        const auto block = test::sineSamples (1000.0, 0.5f, 960);
        for (int i = 0; i < 150; ++i)
            f.tick (block, 0.02f);
        const auto level = 10.0f * std::log10 ((float)f.panel.meanSquare[0]);
        ASSERT_NEAR (level, -9.03f, 0.02f);

        const auto image = test::snapshot (f.panel, c.scale);
        const auto silent = f.silentSnapshot (c.scale);
        for (int bar = 0; bar < 2; ++bar)
        {
            const auto top = test::litTop (image, silent, f.bar (bar), c.scale);
            EXPECT_GE (top, f.levelToY (level) - 0.5f - 1.0f / c.scale) << "bar " << bar;
            EXPECT_LE (top, f.levelToY (level) + c.below) << "bar " << bar;
            if (c.look == Look::ledSegments)
            {
                EXPECT_NEAR (std::fmod (f.bar (bar).getBottom() - top, 4.0f), 3.0f, 0.5f / c.scale) << "whole segments light, bar " << bar;
            }
        }
    }
}

TEST (LevelsPanel, ShowDrawsThePeakDimmedAboveTheRmsOrEitherAlone)
{
    // A sine of peak -6 dBFS: RMS -9 dBFS, so the peak bar alone shows between the two levels.
    const auto drawnAt = [] (Show show)
    {
        LevelsFixture f;
        f.panel.setOption (levelsOptions::show, show);
        const auto block = test::sineSamples (1000.0, 0.5f, 960);
        for (int i = 0; i < 150; ++i)
            f.tick (block, 0.02f);
        const auto image = test::snapshot (f.panel);
        const auto silent = f.silentSnapshot();
        const auto probe = [&] (float levelDb)
        { return strongestDifference (image, silent, juce::Rectangle<float> (4.0f, 5.0f).withCentre ({ f.bar (0).getCentreX(), f.levelToY (levelDb) })); };
        return std::make_pair (probe (-7.5f), probe (-20.0f));
    };
    const auto both = drawnAt (Show::peakAndRms), peak = drawnAt (Show::peak), rms = drawnAt (Show::rms);
    EXPECT_GT (both.first, peak.first / 5) << "the peak shows above the RMS";
    EXPECT_LT (both.first, peak.first / 2) << "at 0.38 opacity";
    EXPECT_LT (rms.first, 30) << "RMS alone leaves the peak out";
    EXPECT_NEAR (both.second, peak.second, 3) << "the RMS bar is drawn opaque over the peak bar";
    EXPECT_NEAR (rms.second, peak.second, 3);
}

TEST (LevelsPanel, ClipCapNeedsASampleAboveFullScaleAndStaysUntilAClick)
{
    // Case: name, one sample's value, whether the cap lights
    struct Case
    {
        const char* name;
        float sample;
        bool clips;
    };
    const Case cases[] = {
        { "full scale is not a clip", 1.0f, false },
        { "just above full scale clips", 1.0001f, true },
        { "a negative sample above full scale clips", -1.0001f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelsFixture f;
        f.tick (singleSample (c.sample), 1.0f / 60.0f);
        for (int i = 0; i < 300; ++i)
            f.tick ({}, 0.1f);

        const auto cap = [&f]
        { return test::snapshot (f.panel).getPixelAt ((int)f.bar (0).getCentreX(), (int)f.bar (0).getY() + 2); };
        EXPECT_EQ (test::colourDistance (cap(), theme::warningRed) < 60, c.clips);

        const juce::Point<float> body (80.0f, 200.0f);
        f.panel.mouseDown (test::mouseAt (f.panel, body, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), body));
        EXPECT_GT (test::colourDistance (cap(), theme::warningRed), 200) << "a click clears the cap";
        EXPECT_TRUE (std::isfinite (f.panel.holdDb[0])) << "a click leaves the hold marker";
    }
}

TEST (LevelsPanel, MaximumReadoutTurnsRedAboveFullScaleAndNeedsHeight)
{
    // Case: name, panel height, peak sample (0 for silence), shown text, its colour
    struct Case
    {
        const char* name;
        int height;
        float peak;
        const char* text;
        juce::Colour colour;
    };
    const Case cases[] = {
        { "above full scale in red", 240, std::pow (10.0f, 0.4f / 20.0f), "0.4", theme::warningRed },
        { "below full scale in the primary text colour", 240, std::pow (10.0f, -3.0f / 20.0f), "-3.0", theme::textPrimary },
        { "nothing measured yet", 240, 0.0f, "\xe2\x80\x94", theme::textPrimary },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelsFixture f (160, c.height);
        f.tick (singleSample (c.peak), 1.0f / 60.0f);
        const auto image = test::snapshot (f.panel, 2.0f);
        const auto content = f.panel.contentBounds();
        const juce::Rectangle<float> valueBox (content.getX(), content.getY() + 10.0f, content.getWidth(), 16.0f);
        EXPECT_LT (test::textMismatch (image, valueBox, juce::String::fromUTF8 (c.text), theme::numberFont (12.0f), juce::Justification::centred, 2.0f), test::sameText);
        EXPECT_EQ (test::drawnColour (image, valueBox, { theme::warningRed, theme::textPrimary }, 2.0f), c.colour);
    }

    for (const auto contentHeight : { 90, 91 })
    {
        SCOPED_TRACE (contentHeight);
        LevelsFixture f (160, contentHeight + 24);
        const auto image = test::snapshot (f.panel, 2.0f);
        const auto content = f.panel.contentBounds();
        const auto mismatch = test::textMismatch (image, content.withHeight (10.0f), "MAX PK", theme::numberFont (8.5f), juce::Justification::centred, 2.0f);
        EXPECT_EQ (mismatch<test::sameText, contentHeight> 90);
    }
}

TEST (LevelsPanel, MonoFillsTheWidthWithOneBarStereoLeavesAGap)
{
    for (const auto stereo : { true, false })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        LevelsFixture f;
        f.context.stereo = stereo;
        f.tick (test::sineSamples (1000.0, 0.5f, 960), 0.02f);
        const auto image = test::snapshot (f.panel);
        const auto silent = f.silentSnapshot();
        const auto area = f.barArea();
        const auto middle = juce::Rectangle<float> (1.0f, 20.0f).withCentre ({ area.getCentreX(), area.getBottom() - 30.0f });
        EXPECT_EQ (test::litPixels (image, silent, middle) == 0, stereo);
        EXPECT_GT (test::litPixels (image, silent, middle.translated (area.getWidth() / 4.0f, 0.0f)), 0);
    }
}

TEST (LevelsPanel, MarksOnlyTheMovedRowsUntilTheChannelsChange)
{
    LevelsFixture f;
    f.context.stereo = true;
    f.tick (test::sineSamples (1000.0, 0.5f, 960), 0.02f);
    test::snapshot (f.panel); // the paint the next tick's areas are measured from
    f.tick (test::sineSamples (1000.0, 0.05f, 960), 0.02f);
    juce::RectangleList<int> moved;
    f.panel.addChangedArea (moved);
    EXPECT_FALSE (moved.isEmpty());
    EXPECT_FALSE (moved.containsRectangle (f.panel.getLocalBounds())); // the scale and the unlit tops stay

    // One bar instead of two changes the whole layout, though the levels alone moved a few rows.
    f.context.stereo = false;
    f.tick (test::sineSamples (1000.0, 0.05f, 960), 0.02f);
    juce::RectangleList<int> relaidOut;
    f.panel.addChangedArea (relaidOut);
    EXPECT_TRUE (relaidOut.containsRectangle (f.panel.getLocalBounds()));
}

TEST (LevelsPanel, RangeSetsTheFloorOfTheBarsAndTheirLabels)
{
    // Case: name, "Range" choice, its floor, a label that only this range has, whether a -30 dBFS peak shows
    struct Case
    {
        const char* name;
        Range range;
        float floorDb;
        int label;
        bool lit;
    };
    const Case cases[] = {
        { "60 dB: labels every 12 dB, -30 dBFS inside", Range::db60, -60.0f, -36, true },
        { "24 dB: labels every 6 dB, -30 dBFS below the floor", Range::db24, -24.0f, -18, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LevelsFixture f;
        f.panel.setOption (levelsOptions::show, Show::peak);
        f.panel.setOption (levelsOptions::range, c.range);
        f.tick (singleSample (std::pow (10.0f, -30.0f / 20.0f)), 1.0f / 60.0f);
        constexpr float scale = 2.0f; // small labels need the finer pixels to tell their digits apart
        const auto image = test::snapshot (f.panel, scale);

        const auto bar = f.bar (0);
        EXPECT_EQ (test::litTop (image, f.silentSnapshot (scale), bar, scale) < bar.getBottom(), c.lit);

        const juce::Rectangle<float> labelBox (f.panel.contentBounds().getX(), f.levelToY ((float)c.label, c.floorDb) - 5.0f, 15.0f, 10.0f);
        EXPECT_LT (test::textMismatch (image, labelBox, juce::String (c.label), theme::numberFont (8.5f), juce::Justification::centredRight, scale), test::sameText);
    }
}

TEST (LevelsPanel, SteadyStateTickAndPaintAllocateNothing)
{
    for (const auto look : { Look::ledSegments, Look::smooth })
    {
        SCOPED_TRACE ((int)look);
        LevelsFixture f;
        f.panel.setOption (levelsOptions::look, look);
        const auto block = test::sineSamples (1000.0, 1.0001f, 800);
        for (int i = 0; i < 3; ++i)
            f.tick (block, 1.0f / 60.0f);
        const auto tick = [&]
        { f.tick (block, 1.0f / 60.0f); };
        EXPECT_GT (test::expectTicksAndPaintsAllocateNothing (f.panel, tick), 0) << "the counted paint drew the text";
    }
}
} // namespace velmora
