#pragma once

#include "panels/Panel.h"
#include "panels/PanelText.h"
#include "render/PixelLayer.h"
#include "theme/Palettes.h"

#include <array>

namespace velmora
{
/**
    The processor's loudness figures: LED bars for momentary and short-term loudness with a scale, the momentary
    maximum and the target, a large read-out of the chosen figure, its distance from the delivery target, and a grid
    of momentary, short-term, integrated, loudness range, true-peak maximum and peak-to-loudness ratio. It copies
    the meters' readings on each tick and measures nothing itself. A click in the body resets loudness.
*/
class LoudnessPanel final : public Panel
{
public:
    /** Starts with no readings; the context's processor supplies them from the first tick on. */
    LoudnessPanel (PanelContext& context, juce::ValueTree node);

    /** Menu id of "Reset loudness (or click the panel)". */
    static constexpr int resetItemId = 100;

    /** Copies the meters' readings and derives integrated loudness, range and true peak in dB. Message thread. */
    void timerTick (float dtSeconds) override;
    /** Draws bars, read-out, target line and statistics into content. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Adds "Reset loudness (or click the panel)". */
    void addMenuItems (juce::PopupMenu& menu) override;
    /** The reset item asks the processor to reset loudness; other ids do nothing. */
    void handleMenuResult (int id) override;
    /** Asks the processor to reset loudness and the true-peak maximum before its next block. */
    void resetMeasurement() override;
    /** Whether the last tick changed what the panel shows. */
    bool contentChanged() const override { return changed; }
    /** The bars with their markers and the read-outs; the rest of the panel never moves. */
    void addChangedArea (juce::RectangleList<int>& area) const override;

    /** Momentary loudness in LUFS at the last tick. */
    float momentary;
    /** Short-term loudness in LUFS at the last tick. */
    float shortTerm;
    /** Integrated loudness in LUFS at the last tick. */
    float integrated;
    /** Largest momentary loudness in LUFS since the last reset. */
    float momentaryMax;
    /** Loudness range in LU; 0 without a gated short-term value. */
    float range = 0.0f;
    /** True-peak maximum in dBTP. */
    float truePeakDb;

private:
    bool changed = true;

    struct LayoutKey
    {
        juce::Rectangle<float> content;
        float scale = 0.0f;
        int palette = -1, readout = -1, target = -1;
        bool operator== (const LayoutKey& other) const noexcept;
    };

    static constexpr int numCells = 6;

    void updateLayout (const LayoutKey& key);
    float loudnessToY (float lufs) const noexcept;
    void revealBar (juce::Graphics& g, float left, float lufs);
    void placeUnit();
    void paintReadout (juce::Graphics& g, float value);
    void paintTargetLine (juce::Graphics& g, float value, const theme::Palette& palette);
    void paintStatistics (juce::Graphics& g);

    LayoutKey layoutKey;
    juce::Rectangle<int> barsArea, textArea; // what a tick can change, for the layout in layoutKey
    const juce::Font smallFont, unitFont, targetFont, cellFont;

    bool showBars = false;
    float barsLeft = 0.0f, barWidth = 0.0f, barsTop = 0.0f, barBottom = 0.0f, barHeight = 0.0f, sectionWidth = 0.0f;
    float scaleWidth = 0.0f;
    std::array<juce::Path, 2> barBackgrounds;
    PixelLayer litBars;
    TextBlock scaleText, barLetters;
    std::array<TextBlock, numCells> cellLabels;

    float targetLufs = 0.0f;
    bool hasTarget = false, showTargetLine = false;
    juce::Rectangle<float> readoutUnitBox;
    Readout readoutText, unitText, targetText;
    bool showUnit = true;
    ReadoutChars chars {};
    int numShownCells = 0;
    std::array<Readout, numCells> cellValues;
};
} // namespace velmora
