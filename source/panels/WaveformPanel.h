#pragma once

#include "dsp/Biquad.h"
#include "panels/Panel.h"
#include "render/PixelLayer.h"

#include <memory>
#include <vector>

namespace velmora
{
/** One column of the waveform history: the extremes, the RMS and the band energies of its samples. */
struct WaveformColumn
{
    /** Smallest and largest mono sample (L + R) / 2. */
    float minMono = 0.0f, maxMono = 0.0f;
    /** Smallest and largest left sample. */
    float minLeft = 0.0f, maxLeft = 0.0f;
    /** Smallest and largest right sample. */
    float minRight = 0.0f, maxRight = 0.0f;
    /** RMS of the mono samples. */
    float rms = 0.0f;
    /** Mean square of the mono signal below 200 Hz. */
    float lowPower = 0.0f;
    /** Mean square of what lies between the two bands. */
    float midPower = 0.0f;
    /** Mean square of the mono signal above 2 kHz. */
    float highPower = 0.0f;
    /** Whether the column holds data; an empty column is not drawn. */
    bool valid = false;
};

/**
    A scrolling overview of the last 2 to 16 seconds: one column per pixel of the content width, newest at the right
    edge, coloured by spectral balance, by level or in the palette's highlight, drawn as one mono waveform, two
    stacked channels or a mirrored envelope. The picture moves only as samples arrive. Message thread.
*/
class WaveformPanel final : public Panel
{
public:
    /** Built with an empty history; the context must outlive the panel. */
    WaveformPanel (PanelContext& context, juce::ValueTree node);

    /** Accumulates the samples into columns, one column per span x rate / width samples. */
    void pushSamples (const float* left, const float* right, int numSamples) override;
    /** Empties every column; the ring keeps its size and the column in progress continues. */
    void clearHistory() override;
    /** Draws the centre lines, the newest columns and the present-time marker. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Whether the last samples completed a column or emptied the history. */
    bool contentChanged() const override { return changed; }
    /** The composed picture, once it is built for this size, scale and palette. */
    juce::Rectangle<int> getOpaqueArea (float scale) const override;
    /** The pointed column's line, how long ago it was and its peak level (each channel's in the stereo split). */
    bool readAt (juce::Point<float> position, CursorReadout& readout) const override;
    /** When the pointed column's newest sample arrived, in seconds before now. */
    double timeAt (juce::Point<float> position) const override;
    /** A line at the column that holds the moment, within the span. */
    juce::Rectangle<float> timeMark (double secondsAgo) const override;

private:
    bool changed = true;

    void renderColumn (juce::Graphics& g, const WaveformColumn& column, float x, juce::Rectangle<float> area,
        ColourChoice colourMode, waveformOptions::Layout layout) const;
    void renderPicture (juce::Rectangle<float> area, int shown, int first, ColourChoice colourMode, waveformOptions::Layout layout);
    void drawCentreLines (juce::Graphics& g, juce::Rectangle<float> area, waveformOptions::Layout layout) const;
    void composePicture (int firstPixel, int endPixel);
    juce::Rectangle<float> pictureArea (juce::Rectangle<float> content, int shown) const noexcept;
    juce::int64 pictureKey() const;
    /** The number of columns shown across content, the newest at its right edge. */
    int shownColumns (juce::Rectangle<float> content) const noexcept;
    /** Samples per column at the current span and rate. */
    double samplesPerColumn() const;

    std::vector<WaveformColumn> columns;
    int writeIndex = 0;
    WaveformColumn current;
    int columnSamples = 0;
    double sumSquares = 0.0, lowSquares = 0.0, midSquares = 0.0, highSquares = 0.0;
    double position = 0.0;
    Biquad lowPass, highPass;
    double filterSampleRate = 0.0;

    // The drawn columns are kept as a picture at the display's scale: each column is drawn once, when it
    // completes, and a frame blits the picture instead of drawing every column again.
    PixelLayer picture;
    std::unique_ptr<juce::Graphics> pictureGraphics;
    juce::int64 columnsWritten = 0; // columns completed since the panel was built
    juce::int64 pictureColumns = 0; // columnsWritten when the picture was last brought up to date
    juce::int64 historyGeneration = 0; // changes whenever the history is emptied or replaced
    // Where the window composes the frames (whole-number scales), the picture is also kept composed over what lies
    // under it, the frame's body and the centre lines, as the renderer would blend it there: pixel for pixel the
    // same, but opaque, so the window paints nothing under it.
    juce::Image underlay; // ARGB, the picture's size: the frame and the centre lines under it
    juce::Image composite; // ARGB with every pixel opaque (so it is copied as it is), the picture's size
    bool underlayOpaque = false;
    bool compositeCurrent = false; // whether composite holds the picture as it is now

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformPanel)
};
} // namespace velmora
