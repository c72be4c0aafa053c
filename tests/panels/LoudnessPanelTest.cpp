#include "panels/LoudnessPanel.h"

#include "processor/StateTree.h"
#include "support/MeterTestSupport.h"
#include "support/PanelTestSupport.h"
#include "support/Signals.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora
{
namespace
{
    using test::silence;
    using test::sine;
    using ReadoutChoice = loudnessOptions::Readout;
    using loudnessOptions::Target;
    constexpr float scale = 2.0f; // small numbers need the finer pixels to tell their digits apart
    constexpr double toneHz = 997.0; // a sine of peak p dBFS in both channels reads p LUFS here

    // Where things are in a 400 x 240 panel: content (7, 19, 386, 216); bars section 64 wide with a 16-pixel
    // scale, so the momentary bar is (23, 19, 22, 205) and the rest starts at x' = 81, 312 wide; the read-out font
    // is 60 pixels in a 64-pixel row; the target line follows in (81, 83, 312, 15); the grid of three columns
    // 104 wide starts 4 pixels lower, at 102, or at 87 without a target line.
    const juce::Rectangle<float> readoutRow (81.0f, 19.0f, 312.0f, 64.0f);
    const juce::Rectangle<float> targetLineBox (81.0f, 83.0f, 312.0f, 15.0f);
    const juce::Rectangle<float> momentaryBar (23.0f, 19.0f, 22.0f, 205.0f);

    juce::Rectangle<float> cellValueBox (int cell, float gridTop = 102.0f)
    {
        return { 81.0f + 104.0f * (float)(cell % 3), gridTop + 24.0f * (float)(cell / 3) + 10.0f, 104.0f, 13.0f };
    }

    float loudnessToY (float lufs)
    {
        return momentaryBar.getBottom() - momentaryBar.getHeight() * juce::jlimit (0.0f, 1.0f, (lufs + 45.0f) / 45.0f);
    }

    struct LoudnessFixture
    {
        explicit LoudnessFixture (ReadoutChoice readout = ReadoutChoice::shortTerm, Target target = Target::minus14Lufs, int width = 400, int height = 240)
            : processor (test::makePreparedProcessor())
        {
            context.processor = processor.get();
            auto node = makePanelNode (PanelType::loudness, 1.0);
            node.setProperty (getOptionKey (loudnessOptions::readout), (int)readout, nullptr);
            node.setProperty (getOptionKey (loudnessOptions::target), (int)target, nullptr);
            panel = std::make_unique<LoudnessPanel> (context, node);
            panel->setBounds (0, 0, width, height);
        }

        void play (const juce::AudioBuffer<float>& buffer)
        {
            test::play (*processor, buffer);
            panel->timerTick (1.0f / 60.0f);
        }

        float textMismatch (const juce::Image& image, juce::Rectangle<float> box, const char* text, float fontHeight,
            juce::Justification justification = juce::Justification::centredLeft) const
        {
            return test::textMismatch (image, box, juce::String::fromUTF8 (text), theme::numberFont (fontHeight), justification, scale);
        }

        /** Where the large read-out shows text: its row, as wide as the text, so the unit beside it stays out. */
        juce::Rectangle<float> readoutBox (const char* text) const
        {
            return readoutRow.withWidth (readoutFont.getStringWidthFloat (juce::String::fromUTF8 (text)) + 2.0f);
        }

        float readoutMismatch (const juce::Image& image, const char* text) const
        {
            return test::textMismatch (image, readoutBox (text), juce::String::fromUTF8 (text), readoutFont, juce::Justification::bottomLeft, scale);
        }

        /** The same panel on a processor that has heard nothing. */
        juce::Image silentSnapshot()
        {
            auto quiet = test::makePreparedProcessor();
            PanelContext quietContext;
            quietContext.processor = quiet.get();
            LoudnessPanel silent (quietContext, panel->node.createCopy());
            silent.setBounds (panel->getBounds());
            silent.timerTick (1.0f / 60.0f);
            return test::snapshot (silent, scale);
        }

        const juce::Font readoutFont = theme::displayFont (60.0f, true);
        std::unique_ptr<Processor> processor;
        PanelContext context;
        std::unique_ptr<LoudnessPanel> panel;
    };

    const auto& palette = theme::getPalette (0);

    /** The largest sample height whose level, in single precision as the panel works it out, is at most levelDb:
        exactly levelDb where a float reads it (0 dB), else just under it (no float reads -1 dB exactly). */
    float peakReading (float levelDb)
    {
        const auto reading = [] (float peak)
        { return 20.0f * std::log10 (peak); };
        auto peak = std::pow (10.0f, levelDb / 20.0f);
        while (reading (peak) > levelDb)
            peak = std::nextafter (peak, 0.0f);
        while (reading (std::nextafter (peak, 2.0f)) <= levelDb)
            peak = std::nextafter (peak, 2.0f);
        return peak;
    }
} // namespace

TEST (LoudnessPanel, ShowsTheDashUntilFourBlocksThenTheLevelInTheHighlight)
{
    LoudnessFixture f (ReadoutChoice::momentary, Target::none); // without a target, whose marker would cross the bars
    const auto silent = f.silentSnapshot();
    f.play (sine (toneHz, -20.0, 0.3));
    auto image = test::snapshot (*f.panel, scale);
    EXPECT_LT (f.readoutMismatch (image, "\xe2\x80\x94"), test::sameText);
    EXPECT_EQ (test::drawnColour (image, f.readoutBox ("\xe2\x80\x94"), { palette.highlight, theme::textSecondary }, scale), theme::textSecondary);
    for (int cell : { 0, 1, 2, 3, 5 })
        EXPECT_LT (f.textMismatch (image, cellValueBox (cell, 87.0f), "\xe2\x80\x94", 12.0f), test::sameText) << "cell " << cell;
    EXPECT_LT (f.textMismatch (image, cellValueBox (4, 87.0f), "-20.0", 12.0f), test::sameText) << "true peak shows after one block";
    EXPECT_EQ (test::litPixels (image, silent, momentaryBar, scale), 0);

    f.play (sine (toneHz, -20.0, 0.1));
    image = test::snapshot (*f.panel, scale);
    EXPECT_LT (f.readoutMismatch (image, "-20.0"), test::sameText);
    EXPECT_EQ (test::drawnColour (image, f.readoutBox ("-20.0"), { palette.highlight, theme::textSecondary }, scale), palette.highlight);
    // The maximum marker, 1.5 pixels around the level, may lie half a pixel higher than any segment.
    const auto top = test::litTop (image, silent, momentaryBar, scale);
    EXPECT_GE (top, loudnessToY (-20.0f) - 1.0f);
    EXPECT_LT (top, loudnessToY (-20.0f) + 4.0f) << "the highest segment whose top is at or under the level";
}

TEST (LoudnessPanel, RepaintingWhatATickMarksGivesTheWholePictureAtAnyHeight)
{
    // In a low panel the large read-out rises above the content; whatever the height, painting only the marked
    // areas over the last picture, as the window does (its background first), must give what painting everything
    // gives.
    const auto paintOver = [] (juce::Image& screen, juce::Component& panel, const juce::RectangleList<int>& area)
    {
        juce::Graphics g (screen);
        g.reduceClipRegion (area);
        g.fillAll (palette.panelBase);
        panel.paintEntireComponent (g, true);
    };
    for (const auto height : { 28, 40, 70, 240 })
    {
        SCOPED_TRACE (height);
        LoudnessFixture f (ReadoutChoice::shortTerm, Target::minus14Lufs, 400, height);
        const juce::RectangleList<int> everything (f.panel->getLocalBounds());
        juce::Image screen (juce::Image::ARGB, 400, height, true);
        f.play (sine (toneHz, -30.0, 0.5));
        paintOver (screen, *f.panel, everything);
        f.play (sine (toneHz, -12.0, 0.5));
        ASSERT_TRUE (f.panel->contentChanged());
        juce::RectangleList<int> marked;
        f.panel->addChangedArea (marked);
        paintOver (screen, *f.panel, marked);

        juce::Image whole (juce::Image::ARGB, 400, height, true);
        paintOver (whole, *f.panel, everything);
        EXPECT_EQ (test::differingPixels (screen, whole), 0);
    }
}

TEST (LoudnessPanel, TargetLineComparesTheReadoutWithTheTarget)
{
    // Case: name, "Target" choice, tone level (dBFS = LUFS), shown text, its colour
    struct Case
    {
        const char* name;
        Target target;
        double level;
        const char* text;
        juce::Colour colour;
    };
    const Case cases[] = {
        { "within 1 LU above", Target::minus14Lufs, -13.7, "+0.3 LU vs -14", palette.accent3 },
        { "within 1 LU below", Target::minus14Lufs, -14.8, "-0.8 LU vs -14", palette.accent3 },
        { "more than 1 LU above", Target::minus14Lufs, -12.9, "+1.1 LU vs -14", palette.ramp[4] },
        { "more than 1 LU below", Target::minus23Lufs, -25.0, "-2.0 LU vs -23", palette.accent2 },
        { "the -16 target", Target::minus16Lufs, -14.7, "+1.3 LU vs -16", palette.ramp[4] },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessFixture f (ReadoutChoice::momentary, c.target);
        f.play (sine (toneHz, c.level, 1.0));
        const auto image = test::snapshot (*f.panel, scale);
        EXPECT_LT (f.textMismatch (image, targetLineBox, c.text, 10.5f), test::sameText);
        EXPECT_EQ (test::drawnColour (image, targetLineBox, { palette.accent3, palette.ramp[4], palette.accent2, theme::textSecondary }, scale), c.colour);
    }

    LoudnessFixture f (ReadoutChoice::shortTerm, Target::minus14Lufs);
    f.play (sine (toneHz, -20.0, 1.0)); // no short-term value before 3 s
    const auto image = test::snapshot (*f.panel, scale);
    EXPECT_LT (f.textMismatch (image, targetLineBox, "target -14 LUFS", 10.5f), test::sameText);
    EXPECT_EQ (test::drawnColour (image, targetLineBox, { palette.accent3, palette.ramp[4], palette.accent2, theme::textSecondary }, scale), theme::textSecondary);
}

TEST (LoudnessPanel, TruePeakTurnsAmberWithinOneDecibelOfFullScaleAndRedAboveIt)
{
    // Case: name, true-peak level in dBTP, shown text, its colour
    struct Case
    {
        const char* name;
        float levelDb;
        const char* text;
        juce::Colour colour;
    };
    const Case cases[] = {
        { "exactly 0 dBTP", 0.0f, "0.0", theme::valueText },
        { "+0.1 dBTP", 0.1f, "0.1", theme::warningRed },
        { "-0.9 dBTP", -0.9f, "-0.9", theme::valueText },
        { "-1.0 dBTP", -1.0f, "-1.0", theme::textPrimary },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessFixture f;
        // One sample between silence: the oversampling filter passes it through unchanged in its zero phase.
        auto impulse = silence (0.01);
        impulse.setSample (0, 100, peakReading (c.levelDb));
        f.play (impulse);
        ASSERT_LE (f.panel->truePeakDb, c.levelDb);
        ASSERT_GT (f.panel->truePeakDb, c.levelDb - 1.0e-5f);
        const auto image = test::snapshot (*f.panel, scale);
        EXPECT_LT (f.textMismatch (image, cellValueBox (4), c.text, 12.0f), test::sameText);
        EXPECT_EQ (test::drawnColour (image, cellValueBox (4), { theme::valueText, theme::warningRed, theme::textPrimary }, scale), c.colour);
    }
}

TEST (LoudnessPanel, ClickOrMenuItemResetsEveryReadingFromTheNextAudioBlock)
{
    for (const auto byMenu : { false, true })
    {
        SCOPED_TRACE (byMenu ? "menu item" : "click");
        LoudnessFixture f;
        auto programme = test::join (sine (toneHz, -30.0, 2.0), sine (toneHz, -12.0, 2.0));
        f.play (programme);
        ASSERT_TRUE (std::isfinite (f.panel->integrated) && std::isfinite (f.panel->momentaryMax) && std::isfinite (f.panel->truePeakDb));
        ASSERT_GT (f.panel->range, 0.0f);

        if (byMenu)
        {
            bool listed = false;
            auto menu = f.panel->buildOptionsMenu();
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                listed = listed || (it.getItem().itemID == 100 && it.getItem().text == "Reset loudness (or click the panel)");
            EXPECT_TRUE (listed);
            f.panel->handleOptionsMenuResult (100);
        }
        else
        {
            const juce::Point<float> body (200.0f, 200.0f);
            f.panel->mouseDown (test::mouseAt (*f.panel, body, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), body));
        }
        f.panel->timerTick (1.0f / 60.0f);
        EXPECT_TRUE (std::isfinite (f.panel->integrated)) << "the audio thread resets, at its next block";

        f.play (silence (0.01));
        for (const auto value : { f.panel->momentary, f.panel->shortTerm, f.panel->integrated, f.panel->momentaryMax, f.panel->truePeakDb })
            EXPECT_EQ (value, -std::numeric_limits<float>::infinity());
        EXPECT_EQ (f.panel->range, 0.0f);
        const auto image = test::snapshot (*f.panel, scale);
        EXPECT_LT (f.textMismatch (image, cellValueBox (4), "\xe2\x80\x94", 12.0f), test::sameText);
    }
}

TEST (LoudnessPanel, NarrowPanelHasNoBarsAndTheGridHasThreeColumnsOnlyAbove210Pixels)
{
    // Case: name, panel width, whether the bars show, the "INT" label's position (the third cell): beside the first
    // two cells with three columns, under the first with two. Content 216 high, no target line; the read-out font
    // is 0.26 of the width beside the bars, and the grid starts 4 pixels under its row.
    struct Case
    {
        const char* name;
        int width;
        bool bars;
        juce::Point<float> intLabel;
    };
    const Case cases[] = {
        { "content 149 wide: no bars, two columns", 163, false, { 7.0f, 19.0f + 38.74f + 4.0f + 4.0f + 24.0f } },
        { "content 150 wide: bars, two columns", 164, true, { 56.0f, 19.0f + 26.26f + 4.0f + 4.0f + 24.0f } },
        { "210 beside the bars: two columns", 298, true, { 81.0f, 19.0f + 54.6f + 4.0f + 4.0f + 24.0f } },
        { "211 beside the bars: three columns", 299, true, { 81.0f + 2.0f * 211.0f / 3.0f, 19.0f + 54.86f + 4.0f + 4.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LoudnessFixture f (ReadoutChoice::shortTerm, Target::none, c.width);
        f.play (sine (toneHz, -10.0, 0.5));
        const auto image = test::snapshot (*f.panel, scale);
        const auto barWidth = (juce::jlimit (34.0f, 64.0f, 0.26f * (float)(c.width - 14)) - 20.0f) / 2.0f;
        const juce::Rectangle<float> letterBox (23.0f, 225.0f, barWidth, 10.0f);
        EXPECT_LT (f.textMismatch (image, { c.intLabel.x, c.intLabel.y, 40.0f, 10.0f }, "INT", 8.5f), test::sameText);

        EXPECT_EQ (f.textMismatch (image, letterBox, "M", 8.5f, juce::Justification::centred) < test::sameText, c.bars);
    }
}

TEST (LoudnessPanel, SteadyStateTickAndPaintAllocateNothing)
{
    LoudnessFixture f;
    f.play (sine (toneHz, -20.0, 4.0));
    const auto tick = [&f]
    { f.panel->timerTick (1.0f / 60.0f); };
    EXPECT_GT (test::expectTicksAndPaintsAllocateNothing (*f.panel, tick), 0) << "the counted paint drew the text";
}
} // namespace velmora
