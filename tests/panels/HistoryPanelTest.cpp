#include "panels/HistoryPanel.h"

#include "processor/StateTree.h"
#include "support/MeterTestSupport.h"
#include "support/Signals.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace velmora
{
namespace
{
    using test::sine;
    constexpr double toneHz = 997.0; // a sine of peak p dBFS in both channels reads p LUFS here
    constexpr float noValue = -std::numeric_limits<float>::infinity();

    using historyOptions::Curves;
    using historyOptions::TimeSpan;

    struct HistoryFixture
    {
        HistoryFixture (TimeSpan span, Curves curves, int contentWidth, int contentHeight = 240)
            : processor (test::makePreparedProcessor())
        {
            context.processor = processor.get();
            auto node = makePanelNode (PanelType::history, 1.0);
            node.setProperty (getOptionKey (historyOptions::timeSpan), (int)span, nullptr);
            node.setProperty (getOptionKey (historyOptions::curves), (int)curves, nullptr);
            panel = std::make_unique<HistoryPanel> (context, node);
            panel->setBounds (0, 0, contentWidth + 14, contentHeight + 24);
        }

        void play (const juce::AudioBuffer<float>& buffer)
        {
            test::play (*processor, buffer, 4800);
            panel->timerTick (1.0f / 60.0f);
        }

        /** Sets the meter's history as if numEntries blocks had been measured, entry j reading value (j): what the
            audio thread would write over minutes, written here at once. */
        void writeHistory (int numEntries, const std::function<float (int)>& momentary, const std::function<float (int)>& shortTerm)
        {
            auto& meter = test::ProcessorMeters::loudness (*processor);
            for (int j = 0; j < numEntries; ++j)
            {
                meter.momentaryHistory[(size_t)(j % LoudnessMeter::historyLength)] = momentary (j);
                meter.shortTermHistory[(size_t)(j % LoudnessMeter::historyLength)] = shortTerm (j);
            }
            meter.historyWritten = (uint32_t)numEntries;
        }

        /** The same panel on a processor that has measured nothing. */
        juce::Image silentSnapshot (float scale = 1.0f)
        {
            auto quiet = test::makePreparedProcessor();
            PanelContext quietContext;
            quietContext.processor = quiet.get();
            HistoryPanel silent (quietContext, panel->node.createCopy());
            silent.setBounds (panel->getBounds());
            return test::snapshot (silent, scale);
        }

        float loudnessToY (float lufs) const
        {
            const auto content = panel->contentBounds();
            return content.getBottom() - content.getHeight() * juce::jlimit (0.0f, 1.0f, (lufs + 48.0f) / 48.0f);
        }

        std::unique_ptr<Processor> processor;
        PanelContext context;
        std::unique_ptr<HistoryPanel> panel;
    };
} // namespace

TEST (HistoryPanel, SpanNarrowerThanThePanelGivesEachEntryTwoColumns)
{
    // 300 entries across 600 pixels: the step in the middle of the span lies in the middle of the graph.
    HistoryFixture f (TimeSpan::seconds30, Curves::momentary, 600);
    f.play (test::join (sine (toneHz, -40.0, 15.0), sine (toneHz, -12.0, 15.0)));
    const auto image = test::snapshot (*f.panel);
    const auto silent = f.silentSnapshot();
    const auto content = f.panel->contentBounds();

    // Case: column (between the integrated line's dashes), loudness shown there; the step is at entry 150 and
    // momentary loudness needs four blocks to reach the new level.
    const std::pair<float, float> columns[] = { { 100.0f, -40.0f }, { 292.0f, -40.0f }, { 316.0f, -12.0f }, { 590.0f, -12.0f } };
    for (const auto& [column, lufs] : columns)
        EXPECT_NEAR (test::firstLitRow (image, silent, content.getX() + column, content), f.loudnessToY (lufs), 1.5f) << "column " << column;
}

TEST (HistoryPanel, SpanWiderThanThePanelShowsTheLoudestEntryOfEachColumnFromTheRight)
{
    // 10 min across 400 pixels is 15 entries a column; a 100 ms burst every 1.5 s puts one burst into each column.
    // Only a minute is measured, so the graph holds 600 entries in its right 40 columns.
    HistoryFixture f (TimeSpan::minutes10, Curves::momentary, 400);
    auto period = test::join (sine (toneHz, -10.0, 0.1), sine (toneHz, -40.0, 1.4));
    for (int i = 0; i < 40; ++i)
        f.play (period);
    const auto image = test::snapshot (*f.panel);
    const auto silent = f.silentSnapshot();
    const auto content = f.panel->contentBounds();

    // A momentary block (400 ms) holding the burst: 10 log10 ((0.1 x 10^-1 + 0.3 x 10^-4) / 0.4) = -16 LUFS.
    // The newest column's area falls to the bottom edge within its pixel, so it is left out.
    for (const auto column : { 361.0f, 375.0f, 390.0f, 398.0f })
        EXPECT_NEAR (test::firstLitRow (image, silent, content.getX() + column, content), f.loudnessToY (-16.0f), 1.5f) << "column " << column;
    for (const auto column : { 100.0f, 357.0f })
        EXPECT_EQ (test::firstLitRow (image, silent, content.getX() + column, content), content.getBottom()) << "column " << column;
}

TEST (HistoryPanel, ShortTermAtOrBelowMinus48BreaksTheLine)
{
    // Case: name, short-term value of entries 100..199 (the rest read -30 LUFS), whether the line runs through them
    struct Case
    {
        const char* name;
        float dip;
        bool drawn;
    };
    const Case cases[] = {
        { "just above the floor", -47.9f, true },
        { "at the floor", -48.0f, false },
        { "no value", noValue, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HistoryFixture f (TimeSpan::seconds30, Curves::shortTerm, 300);
        // The exact values matter here, so the history is written as the meter would have written it.
        f.writeHistory (
            300, [] (int)
            { return -30.0f; },
            [&c] (int j)
            { return j >= 100 && j < 200 ? c.dip : -30.0f; });
        const auto image = test::snapshot (*f.panel);
        const auto silent = f.silentSnapshot();
        const auto content = f.panel->contentBounds();
        EXPECT_NEAR (test::firstLitRow (image, silent, content.getX() + 50.0f, content), f.loudnessToY (-30.0f) - 2.0f, 1.0f);
        const auto middle = juce::Rectangle<float> (content.getX() + 120.0f, content.getY(), 60.0f, content.getHeight());
        EXPECT_EQ (test::litPixels (image, silent, middle) > 0, c.drawn);
        EXPECT_NEAR (test::firstLitRow (image, silent, content.getX() + 250.0f, content), f.loudnessToY (-30.0f) - 2.0f, 1.0f);
    }
}

TEST (HistoryPanel, IntegratedLoudnessIsADashedLineWithItsValueAndAbsentWithoutOne)
{
    constexpr float scale = 2.0f; // the label's digits need the finer pixels
    // Ten minutes across 300 pixels keep 20 s of curves in the right 10 columns, away from the dashes on the left.
    HistoryFixture f (TimeSpan::minutes10, Curves::shortTermAndMomentary, 300);
    const auto silent = f.silentSnapshot (scale);
    const auto content = f.panel->contentBounds();
    f.play (test::silence (5.0));
    EXPECT_EQ (test::litPixels (test::snapshot (*f.panel, scale), silent, content, scale), 0) << "no line and no label without a value";

    // The quiet half lies under the relative gate, so the integrated loudness is the loud half's -20 LUFS.
    f.play (test::join (sine (toneHz, -20.0, 10.0), sine (toneHz, -40.0, 10.0)));
    ASSERT_NEAR (f.panel->integrated, -20.0f, 0.2f); // the blocks fading out count too
    const auto image = test::snapshot (*f.panel, scale);
    const auto y = f.loudnessToY (f.panel->integrated);
    for (int dash = 0; dash < 30; ++dash)
    {
        const auto dashX = content.getX() + 8.0f * (float)dash;
        EXPECT_GT (test::litPixels (image, silent, { dashX + 1.0f, y - 0.5f, 2.0f, 1.0f }, scale), 0) << "dash " << dash;
        EXPECT_EQ (test::litPixels (image, silent, { dashX + 5.0f, y - 0.5f, 2.0f, 1.0f }, scale), 0) << "gap " << dash;
    }
    const juce::Rectangle<float> label (content.getX() + 4.0f, y - 13.0f, 70.0f, 11.0f);
    EXPECT_LT (test::textMismatch (image, label, "I " + juce::String (f.panel->integrated, 1), theme::numberFont (9.5f), juce::Justification::centredLeft, scale), test::sameText);
    const auto& palette = theme::getPalette (0);
    EXPECT_EQ (test::drawnColour (image, label, { palette.accent3, palette.highlight, theme::textSecondary }, scale), palette.accent3);
}

TEST (HistoryPanel, SteadyStatePaintAllocatesNothingWithAFullHistory)
{
    for (const auto span : { TimeSpan::seconds30, TimeSpan::minutes10 })
    {
        SCOPED_TRACE ((int)span);
        HistoryFixture f (span, Curves::shortTermAndMomentary, 700);
        f.play (sine (toneHz, -20.0, 5.0)); // gives the integrated line and its label
        // More entries than the history holds, so the ring has wrapped; loudness rises and falls over 20 s.
        f.writeHistory (
            7000, [] (int j)
            { return -30.0f + 10.0f * std::sin ((float)j * 0.03f); },
            [] (int j)
            { return -30.0f + 5.0f * std::sin ((float)j * 0.03f); });
        const auto tick = [&f]
        { f.panel->timerTick (1.0f / 60.0f); };
        EXPECT_GT (test::expectTicksAndPaintsAllocateNothing (*f.panel, tick), 0) << "the counted paint drew the text";
    }
}
} // namespace velmora
