#pragma once

#include "panels/Panel.h"
#include "panels/PanelText.h"
#include "render/PixelLayer.h"

#include <array>

namespace velmora
{
/**
    Sample-peak and RMS bars, one per channel (one for a mono input), with a peak-hold marker, a clip cap, a dBFS
    scale and the highest peak since the last reset ("MAX PK"). Measured on the message thread from the samples the
    editor drains each tick. A click in the body resets the maximum and the clip caps.
*/
class LevelsPanel final : public Panel
{
public:
    /** Starts at silence and sets the tooltip that explains the click. */
    LevelsPanel (PanelContext& context, juce::ValueTree node);

    /** Gathers the block's peaks and sums of squares; right may be null for one channel. Message thread. */
    void pushSamples (const float* left, const float* right, int numSamples) override;
    /** Turns the gathered block into the shown levels: RMS smoothing, peak fall, hold and clip. Message thread. */
    void timerTick (float dtSeconds) override;
    /** Draws the read-out, scale and bars into content. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Clears the "MAX PK" read-out and both clip caps; levels and hold markers stay. */
    void resetMeasurement() override;
    /** Whether the last tick moved anything the bars show; levels under the scale's floor show nothing. */
    bool contentChanged() const override { return changed; }
    /** The rows of each bar between what was painted last and what the levels show now, and the read-out; the
        scale and the rest of the bars stay as they are. */
    void addChangedArea (juce::RectangleList<int>& area) const override;

    /** Shown peak level per channel in dBFS, falling at 24 dB/s. */
    std::array<float, 2> peakDb;
    /** Peak-hold marker per channel in dBFS. */
    std::array<float, 2> holdDb;
    /** Exponentially smoothed mean square per channel. */
    std::array<double, 2> meanSquare { 0.0, 0.0 };

private:
    // Largest absolute sample value per channel since the last tick, linear.
    std::array<float, 2> blockPeak { 0.0f, 0.0f };
    // Seconds since each hold marker was last raised.
    std::array<float, 2> holdAge { 0.0f, 0.0f };
    // Highest peak per channel since the last reset, in dBFS.
    std::array<float, 2> maxPeakDb;
    // Sum of squared samples per channel since the last tick.
    std::array<double, 2> sumSquares { 0.0, 0.0 };
    // Sample frames gathered since the last tick.
    int sampleCount = 0;
    // Whether each channel has gone above full scale since the last reset.
    std::array<bool, 2> clipped { false, false };

    /** What the bars show, as far as it changes: per channel the peak and RMS heights (0..1 of the scale), the
        hold level while visible and the clip cap; the largest peak and the channel count. */
    std::array<float, 10> shownState() const;

    bool changed = true;
    std::array<float, 10> lastShownState {};
    struct LayoutKey
    {
        juce::Rectangle<float> content;
        float scale = 0.0f;
        int palette = -1, look = -1, range = -1;
        bool stereo = false;
        bool operator== (const LayoutKey& other) const noexcept;
    };

    /** Where one bar's moving parts are drawn, in panel coordinates, for the current layout. */
    struct BarMarks
    {
        float peakTop = 0.0f, rmsTop = 0.0f;
        float holdY = -1.0f; // negative: no marker
        bool clipped = false;
    };

    void updateLayout (const LayoutKey& key);
    float levelToY (float levelDb) const noexcept;
    float litTop (int bar, float levelDb) const noexcept;
    BarMarks marksOf (int bar) const noexcept;

    LayoutKey layoutKey;
    const juce::Font captionFont, maxValueFont;
    bool showMaximum = false;
    TextBlock captionText, scaleText;
    Readout maximumText;
    ReadoutChars maximumChars {};
    juce::Rectangle<float> barArea;
    std::array<juce::Rectangle<float>, 2> bars;
    std::array<juce::Path, 2> barBackgrounds, clipCaps;
    PixelLayer litBars;
    std::array<BarMarks, 2> paintedMarks; // what the last paint drew, so a tick can mark just what moved
    bool marksPainted = false;
    float floorDb = -60.0f;
    bool ledLook = true;
    int numBars = 2;
};
} // namespace velmora
