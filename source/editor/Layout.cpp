#include "editor/Layout.h"

#include "processor/StateLimits.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
namespace
{
    constexpr float gapPx = 6.0f;
    constexpr float automaticRowPx = 250.0f;
    constexpr float dividerGripPx = 2.0f;
    constexpr float minPairWidthPx = 112.0f;
    constexpr float minDraggedWidthPx = 56.0f;
} // namespace

int effectiveRowCount (int numPanels, int rowsSetting, float areaHeight)
{
    const auto n = juce::jmax (1, numPanels);
    if (rowsSetting >= 1)
        return juce::jmin (n, rowsSetting);

    const auto k = (int)std::round (areaHeight / automaticRowPx);
    if (k <= 0)
        return 1;
    return juce::jmin (n, maxRows, k);
}

std::vector<std::vector<int>> dealIntoRows (const std::vector<double>& weights, int rowCount)
{
    const auto n = (int)weights.size();
    rowCount = juce::jmax (1, rowCount);
    double total = 0.0;
    for (const auto w : weights)
        total += w;

    std::vector<std::vector<int>> rows ((size_t)rowCount);
    int row = 0;
    double dealt = 0.0;
    for (int k = 0; k < n; ++k)
    {
        const auto w = weights[(size_t)k];
        if (row < rowCount - 1)
        {
            bool lastRowReached = false;
            if (! rows[(size_t)row].empty() && dealt + w / 2.0 > (row + 1) * total / rowCount)
            {
                ++row;
                lastRowReached = row >= rowCount - 1;
            }
            if (! lastRowReached && n - k <= rowCount - 1 - row && ! rows[(size_t)row].empty())
                ++row;
        }
        rows[(size_t)row].push_back (k);
        dealt += w;
    }
    rows.erase (std::remove_if (rows.begin(), rows.end(), [] (const auto& r)
                    { return r.empty(); }),
        rows.end());
    return rows;
}

PanelLayout layOutPanels (const std::vector<double>& weights, int rowsSetting, juce::Rectangle<float> area)
{
    PanelLayout layout;
    if (weights.empty())
        return layout;
    layout.bounds.resize (weights.size());

    const auto rows = dealIntoRows (weights, effectiveRowCount ((int)weights.size(), rowsSetting, area.getHeight()));
    const auto r = (float)rows.size();
    const auto rowHeight = (area.getHeight() - (r - 1.0f) * gapPx) / r;
    for (size_t j = 0; j < rows.size(); ++j)
    {
        const auto& members = rows[j];
        const auto y = area.getY() + (float)j * (rowHeight + gapPx);
        double rowWeight = 0.0;
        for (const auto k : members)
            rowWeight += weights[(size_t)k];

        const auto available = area.getWidth() - (float)(members.size() - 1) * gapPx;
        auto x = area.getX();
        for (size_t i = 0; i < members.size(); ++i)
        {
            const auto isLast = i + 1 == members.size();
            // The last panel absorbs the rounding so every row ends exactly at the right margin.
            const auto width = isLast ? area.getRight() - x : (float)(weights[(size_t)members[i]] / rowWeight) * available;
            layout.bounds[(size_t)members[i]] = { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (width), juce::roundToInt (rowHeight) };
            x += width + gapPx;
            if (! isLast)
                layout.dividers.push_back ({ members[i], members[i + 1], { x - gapPx, y, gapPx, rowHeight } });
        }
    }
    return layout;
}

int dividerAt (const std::vector<Divider>& dividers, juce::Point<float> position)
{
    for (size_t i = 0; i < dividers.size(); ++i)
        if (dividers[i].area.withX (dividers[i].area.getX() - dividerGripPx).withWidth (dividers[i].area.getWidth() + 2.0f * dividerGripPx).contains (position))
            return (int)i;
    return -1;
}

std::optional<std::pair<double, double>> draggedWeights (double leftWeight, double rightWeight, float leftWidth, float rightWidth, float deltaX)
{
    const auto pairWidth = leftWidth + rightWidth;
    if (pairWidth < minPairWidthPx)
        return std::nullopt;

    auto newLeft = leftWidth + deltaX;
    newLeft = newLeft < minDraggedWidthPx ? minDraggedWidthPx : juce::jmin (newLeft, pairWidth - minDraggedWidthPx);
    const auto sum = leftWeight + rightWeight;
    const auto t = (double)newLeft * sum / (double)pairWidth;
    return std::make_pair (juce::jlimit (minPanelWeight, maxPanelWeight, t), juce::jlimit (minPanelWeight, maxPanelWeight, sum - t));
}
} // namespace velmora
