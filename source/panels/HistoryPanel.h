#pragma once

#include "panels/Panel.h"
#include "panels/PanelText.h"
#include "render/PolylineStroke.h"

#include <cstdint>

namespace velmora
{
/**
    The recent course of loudness as a scrolling graph: momentary loudness as a filled area, short-term loudness as
    a glowing line and integrated loudness as a dashed line with its value, newest at the right edge. It draws the
    loudness meter's own ten-minute history and keeps no samples; a click resets nothing.
*/
class HistoryPanel final : public Panel
{
public:
    /** Starts without an integrated value; the graph comes from the context's processor. */
    HistoryPanel (PanelContext& context, juce::ValueTree node);

    /** Refreshes the integrated loudness. Message thread. */
    void timerTick (float dtSeconds) override;
    /** Draws the grid, the curves, the integrated line and the span caption into content. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Whether the last tick changed what the panel shows. */
    bool contentChanged() const override { return changed; }
    /** The pointed moment's line, how long ago it was and the momentary and short-term loudness the curves show
        there. */
    bool readAt (juce::Point<float> position, CursorReadout& readout) const override;
    /** When the newest block the pointed column shows ended, in seconds before now. */
    double timeAt (juce::Point<float> position) const override;
    /** A line at the column that shows the moment, within the span. */
    juce::Rectangle<float> timeMark (double secondsAgo) const override;

    /** Integrated loudness in LUFS at the last tick. */
    float integrated;

private:
    bool changed = true;
    uint32_t entriesAtLastTick = 0;

    struct LayoutKey
    {
        juce::Rectangle<float> content;
        float scale = 0.0f;
        int palette = -1, span = -1;
        bool operator== (const LayoutKey& other) const noexcept;
    };

    /** The entries the chosen time span shows across the width. */
    int64_t spanOfOption() const;
    /** How long ago the newest entry's block ended: the part of a block measured since, in seconds. */
    double secondsSinceNewestEntry() const;
    double entrySeconds() const;

    void updateLayout (const LayoutKey& key);
    float loudnessToY (float lufs) const noexcept;
    void buildCurves (int numEntries, bool withArea, bool withLine);

    LayoutKey layoutKey;
    int columns = 2; // of the curves, one per pixel of the content's width and at least 2
    const juce::Font gridFont, integratedFont;
    TextBlock gridText, captionText;
    Readout integratedText;
    ReadoutChars valueChars {};
    juce::Path momentaryArea, dashes;
    PolylineStroke glow, line;
    juce::FillType areaFill; // built with the layout: setting a kept fill copies no gradient of ours
};
} // namespace velmora
