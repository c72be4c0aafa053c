#pragma once

#include "panels/Panel.h"
#include "render/PixelLayer.h"

#include <vector>

namespace velmora
{
/**
    The latest 5 to 50 milliseconds of the input as a trace, triggered on a rising zero crossing of the mono sum so
    that periodic signals stand still: one mono trace coloured along the palette's ramp, or the left and right
    channels in two accents, at a fixed or an automatic scale. Message thread.
*/
class OscilloscopePanel final : public Panel
{
public:
    /** Frames the rings hold; a power of two so positions wrap with a mask. */
    static constexpr int ringSize = 32768;
    /** The longest window: the trigger search and the window (3 windows) must fit in the rings. */
    static constexpr int maxWindowSamples = 10922;

    /** Built with zeroed rings; the context must outlive the panel. */
    OscilloscopePanel (PanelContext& context, juce::ValueTree node);

    /** Stores the samples in the rings and adds them to the level statistics of this tick. */
    void pushSamples (const float* left, const float* right, int numSamples) override;
    /** Updates the peak envelope and the RMS follower that set the automatic gain. */
    void timerTick (float dtSeconds) override;
    /** Draws the grid and the triggered trace. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Whether the last tick changed the trace: new samples in view or a new gain, unless the view is silent
        before and after, which draws the same flat line. */
    bool contentChanged() const override { return changed; }
    /** The rows the trace covered when last painted and covers now; above and below them the grid stands still. */
    void addChangedArea (juce::RectangleList<int>& area) const override;

    /** The time within the window at the pointer and the amplitude its height stands for, linear and in dBFS,
        with a crosshair. */
    bool readAt (juce::Point<float> position, CursorReadout& readout) const override;

    /** Samples shown across the full width at the context's sample rate, 16..maxWindowSamples. */
    int windowSamples() const;
    /** The ring position of the first sample shown: the newest rising zero crossing of the mono sum that leaves a
        full window after it, or the newest full window when there is none. */
    int findTriggerStart (int window) const;
    /** The vertical gain: 1 when fixed, else from the peak envelope and the RMS follower, at most 45. */
    float currentGain() const;

private:
    bool changed = true;
    bool shownFlat = false;
    int shownStart = -1, shownWriteIndex = -1;
    int shownWindow = -1; // the window shownStart was found for; -1 once samples arrive after the tick
    float shownGain = 0.0f;
    juce::Rectangle<float> paintedArea; // empty until the first paint
    juce::Range<float> paintedRows;
    float monoAt (int position) const noexcept;
    void buildTrace (int channel, int start, int window, float gain, juce::Rectangle<float> area);
    /** The rows every sample of the window lies on (a trace through some of them stays inside). */
    juce::Range<float> traceRows (int start, int window, float gain, juce::Rectangle<float> area) const;
    void strokeTrace (juce::Graphics& g, PixelLayer& fill);

    std::vector<float> leftRing, rightRing;
    int writeIndex = 0;
    int sampleCount = 0;
    float peakEnvelope = 0.1f;
    float rmsLevel = 0.05f;
    float blockPeak = 0.0f;
    double sumSquares = 0.0;

    // Per-frame drawing without allocation: the trace is kept and cleared (its outline is kept by the strip), and
    // the horizontal gradients are cached as one-pixel-tall strips at the display's scale that the outline shows.
    juce::Path trace;
    PixelLayer monoFill, leftFill, rightFill;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OscilloscopePanel)
};
} // namespace velmora
