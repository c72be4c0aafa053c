// The row layout as plain computations over weights, without a window.
#include "editor/Layout.h"

#include "processor/StateLimits.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora
{
namespace
{
    /** The panel area of a window of this size: below the 30-pixel header, 6-pixel margins. */
    juce::Rectangle<float> panelAreaOf (int width, int height)
    {
        return { 6.0f, 36.0f, (float)width - 12.0f, (float)height - 42.0f };
    }

    /** How many panels each row holds, top to bottom, read from the rectangles. */
    std::vector<int> rowSizes (const PanelLayout& layout)
    {
        std::vector<int> sizes;
        int lastY = -1;
        for (const auto& bounds : layout.bounds)
        {
            if (bounds.getY() != lastY)
                sizes.push_back (0);
            lastY = bounds.getY();
            ++sizes.back();
        }
        return sizes;
    }
} // namespace

TEST (Layout, DealsPanelsIntoRowsByWeightAndEndsEveryRowAtTheMargin)
{
    struct Case
    {
        const char* name;
        int width, height, rows;
        std::vector<double> weights;
        std::vector<int> expectedRows;
    };
    const Case cases[] = {
        { "one panel, automatic", 1280, 1000, 0, { 1.0 }, { 1 } },
        { "one panel, three rows asked", 1280, 1000, 3, { 2.0 }, { 1 } },
        { "default window, automatic: one row", 1280, 260, 0, { 0.55, 1.15, 2.0, 2.3, 1.0 }, { 5 } },
        { "automatic: 375 px of panel area rounds to two rows", 1280, 417, 0, { 1.0, 1.0, 1.0, 1.0 }, { 2, 2 } },
        { "automatic: 625 px gives three rows", 1280, 667, 0, { 1.0, 1.0, 1.0, 1.0 }, { 1, 2, 1 } },
        { "automatic: never more than three rows", 1280, 1600, 0, { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 }, { 2, 2, 2 } },
        { "automatic in a low window: one row", 1280, 130, 0, { 1.0, 1.0, 1.0 }, { 3 } },
        { "three rows asked, two panels: two rows", 1280, 600, 3, { 1.0, 1.0 }, { 1, 1 } },
        { "two rows, five equal: a centre on the share stays", 1280, 600, 2, { 1.0, 1.0, 1.0, 1.0, 1.0 }, { 3, 2 } },
        { "a heavy first panel takes a row of its own", 1280, 600, 2, { 8.0, 1.0, 1.0 }, { 1, 2 } },
        { "the last rows are never left empty", 1280, 600, 3, { 1.0, 1.0, 8.0 }, { 1, 1, 1 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto layout = layOutPanels (c.weights, c.rows, panelAreaOf (c.width, c.height));
        ASSERT_EQ (layout.bounds.size(), c.weights.size());
        EXPECT_EQ (rowSizes (layout), c.expectedRows);
        if (layout.bounds.size() == 1)
        {
            EXPECT_EQ (layout.bounds.front(), juce::Rectangle<int> (6, 36, c.width - 12, c.height - 42));
        }
        EXPECT_EQ (layout.bounds.front().getX(), 6);
        EXPECT_EQ (layout.bounds.front().getY(), 36);
        EXPECT_NEAR (layout.bounds.back().getBottom(), c.height - 6, 1) << "row heights are rounded each on their own";
        size_t first = 0;
        for (const auto rowSize : c.expectedRows)
        {
            const auto last = std::min (layout.bounds.size(), first + (size_t)rowSize) - 1;
            EXPECT_EQ (layout.bounds[last].getRight(), c.width - 6) << "row starting at panel " << first;
            first += (size_t)rowSize;
        }
        EXPECT_EQ (layout.dividers.size(), c.weights.size() - c.expectedRows.size());
        EXPECT_EQ ((int)c.expectedRows.size(), effectiveRowCount ((int)c.weights.size(), c.rows, (float)c.height - 42.0f));
    }
    EXPECT_TRUE (layOutPanels ({}, 0, panelAreaOf (1280, 260)).bounds.empty());
    EXPECT_EQ (effectiveRowCount (0, 0, 1000.0f), 1) << "at least one row, even with nothing to show";
}

TEST (Layout, WidthsFollowTheWeightsWithinARowAndTheGapsGripTwoPixelsEitherSide)
{
    const auto layout = layOutPanels ({ 1.0, 3.0 }, 1, panelAreaOf (1014, 260)); // 1002 px of panel area, 996 after the gap
    ASSERT_EQ (layout.bounds.size(), 2u);
    EXPECT_EQ (layout.bounds[0], juce::Rectangle<int> (6, 36, 249, 218));
    EXPECT_EQ (layout.bounds[1], juce::Rectangle<int> (261, 36, 747, 218));
    ASSERT_EQ (layout.dividers.size(), 1u);
    EXPECT_EQ (layout.dividers[0].leftPanel, 0);
    EXPECT_EQ (layout.dividers[0].rightPanel, 1);
    EXPECT_EQ (layout.dividers[0].area, juce::Rectangle<float> (255.0f, 36.0f, 6.0f, 218.0f));

    // Left edge inside, right edge outside.
    EXPECT_EQ (dividerAt (layout.dividers, { 252.9f, 100.0f }), -1);
    EXPECT_EQ (dividerAt (layout.dividers, { 253.0f, 100.0f }), 0);
    EXPECT_EQ (dividerAt (layout.dividers, { 262.9f, 100.0f }), 0);
    EXPECT_EQ (dividerAt (layout.dividers, { 263.0f, 100.0f }), -1);
    EXPECT_EQ (dividerAt (layout.dividers, { 258.0f, 254.0f }), -1) << "below the row";
}

TEST (Layout, ADraggedEdgeKeepsThePairsWeightAndStopsAtTheMinimumWidth)
{
    // Case: name, the two weights, the two widths, the drag, expected weights (none: refused)
    struct Case
    {
        const char* name;
        double a, b;
        float leftWidth, rightWidth, deltaX;
        bool moves;
        double expectedA, expectedB;
    };
    const Case cases[] = {
        { "half-way moves half the weight", 1.0, 1.0, 200.0f, 200.0f, 100.0f, true, 1.5, 0.5 },
        { "far left stops at 56 pixels", 1.0, 1.0, 200.0f, 200.0f, -1000.0f, true, 0.28, 1.72 },
        { "far right stops 56 pixels short", 1.0, 3.0, 100.0f, 300.0f, 1000.0f, true, 3.44, 0.56 },
        { "a light pair's left weight stops at the least", 0.2, 0.2, 200.0f, 200.0f, -1000.0f, true, minPanelWeight, 0.344 },
        { "a heavy pair's left weight stops at the most", 7.0, 7.0, 200.0f, 200.0f, 1000.0f, true, maxPanelWeight, 1.96 },
        { "a pair under 112 pixels is refused", 1.0, 1.0, 55.0f, 56.9f, 10.0f, false, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto weights = draggedWeights (c.a, c.b, c.leftWidth, c.rightWidth, c.deltaX);
        ASSERT_EQ (weights.has_value(), c.moves);
        if (! c.moves)
            continue;
        EXPECT_NEAR (weights->first, c.expectedA, 1.0e-6);
        EXPECT_NEAR (weights->second, c.expectedB, 1.0e-6);
    }
}
} // namespace velmora
