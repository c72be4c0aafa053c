#include "panels/CursorReadout.h"

#include "support/AllocationCounter.h"
#include "support/NullGraphicsContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

namespace velmora
{
namespace
{
    /** The form a shown line takes of its line: 0 whole, 1 without the unit, 2 the number alone, 4 left out;
        -1 for anything else (a cut number, a stray part). */
    int formOf (const juce::String& shown, const juce::String& label, const juce::String& value, const juce::String& unit)
    {
        const auto joined = [] (juce::StringArray parts)
        {
            parts.removeEmptyStrings();
            return parts.joinIntoString (" ");
        };
        if (shown.isEmpty())
            return 4;
        if (shown == joined ({ label, value, unit }))
            return 0;
        if (shown == joined ({ label, value }))
            return 1;
        if (shown == value)
            return 2;
        return -1;
    }
} // namespace

TEST (CursorReadout, WritesFrequenciesNotesLevelsAndTimesAsTheyAreRead)
{
    // Case: name, what is written, the text
    struct Case
    {
        const char* name;
        std::function<void (CursorReadout&)> write;
        const char* text;
    };
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        { "whole Hz below 1 kHz", [] (CursorReadout& r)
            { writeFrequency (r, 440.4); },
            "440 Hz" },
        { "999.6 Hz rounds up into kHz, not to 1000 Hz", [] (CursorReadout& r)
            { writeFrequency (r, 999.6); },
            "1.00 kHz" },
        { "kHz with two decimals", [] (CursorReadout& r)
            { writeFrequency (r, 15873.0); },
            "15.87 kHz" },
        { "A4 is 440 Hz", [] (CursorReadout& r)
            { writeNote (r, 440.0); },
            "A4 +0 ct" },
        { "1 kHz is 21 cents above B5", [] (CursorReadout& r)
            { writeNote (r, 1000.0); },
            "B5 +21 ct" },
        { "a sharp, below its note", [] (CursorReadout& r)
            { writeNote (r, 466.16 * std::pow (2.0, -10.0 / 1200.0)); },
            "A#4 -10 ct" },
        { "the octave changes at C", [] (CursorReadout& r)
            { writeNote (r, 261.63); },
            "C4 +0 ct" },
        { "a level", [] (CursorReadout& r)
            { writeLevel (r, "M", -23.44f, "LUFS"); },
            "M -23.4 LUFS" },
        { "no level: the em dash without a unit", [] (CursorReadout& r)
            { writeLevel (r, "S", -inf, "LUFS"); },
            "S \xe2\x80\x94" },
        { "seconds ago", [] (CursorReadout& r)
            { writeSecondsAgo (r, 12.44, 1); },
            "-12.4 s" },
        { "now", [] (CursorReadout& r)
            { writeSecondsAgo (r, 0.004, 2); },
            "0.00 s" },
        { "a minute and more as minutes and seconds", [] (CursorReadout& r)
            { writeSecondsAgo (r, 83.46, 1); },
            "-1:23.5" },
        { "an unknown time", [] (CursorReadout& r)
            { writeSecondsAgo (r, nan, 2); },
            "\xe2\x80\x94" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CursorReadout readout;
        c.write (readout);
        EXPECT_EQ (readout.toText(), juce::String::fromUTF8 (c.text));
    }
}

TEST (CursorLabel, DropsTheUnitThenTheLabelThenShrinksThenLeavesALineOutNeverCuttingANumber)
{
    // Narrowing the content from roomy to a few pixels, each line goes through its forms in order (whole, without
    // the unit, the number alone, smaller, left out), never back, and its number is always whole or absent.
    CursorReadout readout;
    writeLevel (readout, "M", -23.4f, "LUFS");
    writeSecondsAgo (readout, 312.45, 1);
    writeFrequency (readout, 12345.0);
    const juce::String labels[] = { "M", "", "" }, values[] = { "-23.4", "-5:12.5", "12.35" }, units[] = { "LUFS", "", "kHz" };

    std::array<int, 3> lastStage { 0, 0, 0 };
    std::array<std::array<bool, 5>, 3> seen {};
    CursorLabel label;
    for (auto width = 120; width >= 4; --width)
    {
        SCOPED_TRACE ("content width " + juce::String (width));
        const juce::Rectangle<float> content (10.0f, 20.0f, (float)width, 80.0f);
        label.layOut (readout, { 12.0f, 90.0f }, content);
        const auto shown = juce::StringArray::fromLines (label.getShownText());
        int next = 0;
        for (int i = 0; i < 3; ++i)
        {
            // Lines left out leave no gap: the next shown line belongs to this one or a later one.
            auto form = formOf (next < shown.size() ? shown[next] : juce::String(), labels[i], values[i], units[i]);
            if (form == -1 || form == 4)
                form = 4;
            else
                ++next;
            const auto stage = form == 2 && label.getShare() < 1.0f ? 3 : form;
            EXPECT_GE (stage, lastStage[(size_t)i]) << "line " << i << " went back to an earlier form";
            lastStage[(size_t)i] = stage;
            seen[(size_t)i][(size_t)stage] = true;
        }
        EXPECT_EQ (next, shown.size()) << "a shown line is no form of its line: " << label.getShownText();
        EXPECT_GE (label.getShare(), smallestNumberShare - 1.0e-4f);
        if (! label.getPlate().isEmpty())
        {
            EXPECT_TRUE (content.contains (label.getPlate())) << label.getPlate().toString();
        }
    }
    // The first line has a label and a unit, so it shows every stage; the others at least whole and left out.
    for (int stage = 0; stage < 5; ++stage)
        EXPECT_TRUE (seen[0][(size_t)stage]) << "the first line never reached stage " << stage;
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE (seen[(size_t)i][0] && seen[(size_t)i][4]) << "line " << i;
}

TEST (CursorLabel, SitsBesideThePointerFlipsNearAnEdgeAndStaysInsideTheContent)
{
    // Case: name, pointer; where the plate lies against it
    struct Case
    {
        const char* name;
        juce::Point<float> pointer;
        bool right, above;
    };
    const juce::Rectangle<float> content (7.0f, 19.0f, 300.0f, 120.0f);
    const Case cases[] = {
        { "in the middle: right of it and above", { 150.0f, 80.0f }, true, true },
        { "near the right edge: to its left", { 290.0f, 80.0f }, false, true },
        { "near the top: below it", { 150.0f, 25.0f }, true, false },
        { "in the top right corner: left and below", { 305.0f, 20.0f }, false, false },
    };
    CursorReadout readout;
    writeFrequency (readout, 1000.0);
    writeNote (readout, 1000.0);
    writeLevel (readout, "", -12.0f, "dB");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CursorLabel label;
        label.layOut (readout, c.pointer, content);
        const auto plate = label.getPlate();
        ASSERT_FALSE (plate.isEmpty());
        EXPECT_TRUE (content.contains (plate)) << plate.toString();
        EXPECT_EQ (plate.getX() > c.pointer.x, c.right) << plate.toString();
        EXPECT_EQ (plate.getBottom() < c.pointer.y, c.above) << plate.toString();
        EXPECT_FALSE (plate.contains (c.pointer)) << "the label hides what the pointer points at";
        EXPECT_EQ (label.getShownText(), readout.toText());
    }
}

TEST (CursorLabel, FollowsChangingValuesWithoutAllocating)
{
    CursorReadout readout;
    CursorLabel label;
    test::NullGraphicsContext context (2.0f);
    juce::Graphics g (context);
    const auto update = [&] (int i)
    {
        readout.numLines = 0;
        writeFrequency (readout, 20.0 * std::pow (1.01, i));
        writeNote (readout, 20.0 * std::pow (1.01, i));
        writeLevel (readout, "M", -90.0f + 0.37f * (float)i, "dB");
        label.layOut (readout, { 50.0f + (float)i, 60.0f }, { 0.0f, 0.0f, 400.0f, 120.0f });
        label.draw (g);
    };
    update (0);
    const auto glyphsBefore = context.glyphs;
    const test::ScopedAllocationCounter counter;
    for (int i = 1; i < 200; ++i)
        update (i);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (context.glyphs - glyphsBefore, 199 * 10) << "the labels were drawn";
}
} // namespace velmora
