#pragma once

#include "dsp/SpectrumAnalyser.h"
#include "panels/Panel.h"
#include "render/PixelLayer.h"

#include <vector>

namespace velmora
{
/** One 1/3-octave band of the spectrum panel. */
struct SpectrumBand
{
    /** Lower edge in Hz. */
    float lowFrequency = 0.0f;
    /** Upper edge in Hz. */
    float highFrequency = 0.0f;
    /** Power mean of the analyser points the band covers, in dB; -200 when it covers none. */
    float levelDb = -200.0f;
};

/** The peak marker of one band. */
struct BandPeak
{
    /** Held level in dB. */
    float levelDb = -200.0f;
    /** Seconds since the peak was last raised. */
    float holdSeconds = 0.0f;
};

/**
    A live spectrum on a logarithmic frequency axis from 20 Hz to the lower of half the sample rate and 20 kHz and a
    level axis from -90 dB to -6 dB, drawn as a line, a filled area, 1/3-octave bars or LED bars, coloured by
    frequency, by level or in the palette's highlight. Message thread.
*/
class SpectrumPanel final : public Panel
{
public:
    /** The level at the bottom of the content, in dB. */
    static constexpr float bottomDb = -90.0f;
    /** The level at the top of the content, in dB. */
    static constexpr float topDb = -6.0f;

    /** An empty analysis; bands and peaks appear with the first tick. */
    SpectrumPanel (PanelContext& context, juce::ValueTree node);

    /** Hands the samples to the analyser. */
    void pushSamples (const float* left, const float* right, int numSamples) override;
    /** Analyses one point per content pixel (at least 8), rebuilds the bands and ages the peak markers. */
    void timerTick (float dtSeconds) override;
    /** Grids, the spectrum in the chosen style and colour, and the frequency labels on top. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Whether the last tick moved a trace, a bar or a peak marker on the level axis, or the frequency axis. */
    bool contentChanged() const override { return changed; }
    /** For the traces, the rows between the highest and the lowest point painted last or shown now, and the columns
        the fill's last edge crosses; elsewhere the grid and the fill stand still. The bars repaint the whole
        panel. */
    void addChangedArea (juce::RectangleList<int>& area) const override;

    /** The frequency and note at the pointer and the level of each trace shown there, with a line at the pointer;
        in the bar styles the pointed band's centre and level, with a line at its centre. */
    bool readAt (juce::Point<float> position, CursorReadout& readout) const override;

    /** The analysis settings of the current options and sample rate; the axes are drawn from the same values. */
    SpectrumSettings makeSettings() const;

    /** Draws "100", "1k" and "10k" along the bottom of content, below the maximum frequency. */
    void drawFrequencyLabels (juce::Graphics& g, juce::Rectangle<float> content);

    /** The panel's own analysis. */
    SpectrumAnalyser analyser;
    /** The 1/3-octave bands of the latest tick, lowest first. */
    std::vector<SpectrumBand> bands;
    /** One peak marker per band, same index as bands. */
    std::vector<BandPeak> bandPeaks;

private:
    bool changed = true;
    std::vector<float> shownLevels; // the levels as heights on the axis after the last tick, traces then bands
    juce::Rectangle<float> paintedContent; // where the traces were last painted; empty when they were not
    juce::Range<float> paintedTraceRows; // from the highest point of the traces last painted to the lowest
    float paintedMaxFrequency = 0.0f; // the axis the grid was painted for
    /** The rows from the traces' highest point to their lowest, within content. */
    juce::Range<float> traceRows (juce::Rectangle<float> content) const noexcept;
    float shownMaxFrequency = 0.0f;
    // Each band's first and last analyser point; laid out again only when the point count or the axis changes.
    std::vector<juce::Range<int>> bandPoints;
    int bandLayoutPoints = 0;
    float bandLayoutMaxFrequency = 0.0f;
    /** What the cached pictures were drawn for. */
    struct PictureKey
    {
        juce::Rectangle<float> content;
        float scale = 0.0f;
        int palette = -1;
        int style = -1;
        int colourMode = -1;
        float maxFrequency = 0.0f;

        bool operator== (const PictureKey& other) const noexcept;
    };

    void layOutBandPoints (const SpectrumSettings& settings, int numPoints);
    void refreshPictures (juce::Rectangle<float> content, float scale, const SpectrumSettings& settings, spectrumOptions::Style style, ColourChoice colourMode);
    void drawTracePictures (juce::Rectangle<float> content, float scale, spectrumOptions::Style style, ColourChoice colourMode);
    void drawBarPictures (juce::Rectangle<float> content, float scale, const SpectrumSettings& settings, spectrumOptions::Style style, ColourChoice colourMode);
    void paintTraces (juce::Graphics& g, juce::Rectangle<float> content, spectrumOptions::Style style, float scale);
    void paintBars (juce::Graphics& g, juce::Rectangle<float> content, spectrumOptions::Style style);

    PictureKey pictureKey;
    /** Each band's bar, and the device pixels its colours take in the pictures, for the pictures' content. */
    std::vector<juce::Range<float>> barColumns, pictureColumns;
    /** The chosen colour at full opacity: the trace strokes. */
    PixelLayer linePicture;
    /** The chosen colour at 0.55 with the darkening towards the bottom: the filled area. */
    PixelLayer fillPicture;
    /** Bars: each band's vertical gradient over the whole height. */
    PixelLayer barPicture;
    /** LED bars: every segment lit, and every segment unlit. */
    PixelLayer litPicture, unlitPicture;
    /** Each band's peak-marker colour over the whole height. */
    PixelLayer peakPicture;
    /** The frequency labels along the bottom. */
    PixelLayer labelPicture;

    juce::Path tracePath, sidePath, fillShape, strokedPath;
    juce::Path barPath, unlitPath, peakPath;
};
} // namespace velmora
