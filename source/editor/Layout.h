#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <utility>
#include <vector>

// The row layout of the panels as plain computations over their weights: dealing them into rows, placing them,
// finding and dragging the gaps between them. The editor applies the results to its panels. Any thread.
namespace velmora
{
/** The 6-pixel gap between two horizontally adjacent panels. */
struct Divider
{
    /** Index of the panel left of the gap. */
    int leftPanel = -1;
    /** Index of the panel right of the gap. */
    int rightPanel = -1;
    /** The gap, in the coordinates of the area laid out. */
    juce::Rectangle<float> area;
};

/** Where every panel of a layout goes. */
struct PanelLayout
{
    /** One rectangle per panel, in the panels' order, each edge rounded to the nearest pixel. */
    std::vector<juce::Rectangle<int>> bounds;
    /** The gaps between neighbours in a row, row by row, left to right. */
    std::vector<Divider> dividers;
};

/** The number of rows numPanels fill: rowsSetting (1..3) when it is set, otherwise (0) one per 250 pixels of the
    panel area's height rounded, at most maxRows; never more than the panels, never fewer than one. */
int effectiveRowCount (int numPanels, int rowsSetting, float areaHeight);

/** The panels (by their weights, in order) dealt into at most rowCount rows: a panel moves to the next row when its
    centre by cumulative weight lies past its row's share of the total, and no later row is left empty while
    panels remain. The rows that hold panels, top to bottom, each the indices of its panels left to right. */
std::vector<std::vector<int>> dealIntoRows (const std::vector<double>& weights, int rowCount);

/** The panels dealt into rows for rowsSetting and placed in area: rows of equal height 6 pixels apart, widths
    within a row following the weights with 6-pixel gaps, the last panel of each row ending exactly at area's
    right edge. */
PanelLayout layOutPanels (const std::vector<double>& weights, int rowsSetting, juce::Rectangle<float> area);

/** The divider whose gap, widened by a 2-pixel grip into each neighbour, holds the point (left and top edges
    inside, right and bottom outside); -1 for none. */
int dividerAt (const std::vector<Divider>& dividers, juce::Point<float> position);

/** The weights of two neighbours (now leftWeight and rightWeight, leftWidth and rightWidth pixels wide) after their
    shared edge moved by deltaX pixels: neither narrower than 56 pixels, their sum kept, each limited to the weight
    range. Nothing when the pair is narrower than 112 pixels. */
std::optional<std::pair<double, double>> draggedWeights (double leftWeight, double rightWeight, float leftWidth, float rightWidth, float deltaX);
} // namespace velmora
