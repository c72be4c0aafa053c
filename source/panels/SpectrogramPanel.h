#pragma once

#include "dsp/SpectrumAnalyser.h"
#include "panels/LevelColourTable.h"
#include "panels/Panel.h"
#include "render/PixelLayer.h"
#include "render/UpscaledImage.h"

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
/**
    The spectrum over time as a scrolling picture: frequency on one axis (logarithmic, 20 Hz to the lower of half the
    sample rate and 20 kHz), time on the other, the level as colour and opacity along the palette's ramp. New
    spectra enter at the right and scroll left, or enter at the top and scroll down. One level index per pixel is
    kept, so a palette change recolours the picture without losing it. Message thread.
*/
class SpectrogramPanel final : public Panel
{
public:
    /** The smallest picture side in pixels. */
    static constexpr int minImageSide = 4;

    /** No picture yet: the first tick makes it. */
    SpectrogramPanel (PanelContext& context, juce::ValueTree node);

    /** Hands the samples to the analyser and counts them. */
    void pushSamples (const float* left, const float* right, int numSamples) override;
    /** Keeps the picture the size of the content and in the palette's colours; when audio arrived, analyses and
        scrolls by the Speed's pixel count, computing only the new columns or rows. */
    void timerTick (float dtSeconds) override;
    /** Drops the picture, so the next tick starts afresh. */
    void clearHistory() override;
    /** The picture with the frequency grid and its labels on top. */
    void paintContent (juce::Graphics& g, juce::Rectangle<float> content) override;
    /** Whether the last tick changed what the panel shows. */
    bool contentChanged() const override { return changed; }
    /** The picture's area while it scrolls left and is kept composed over the frame (see drawComposite). */
    juce::Rectangle<int> getOpaqueArea (float scale) const override;
    /** The frequency and note at the pointer and how long ago its column (or row, scrolling down) was drawn, with
        a line along each. */
    bool readAt (juce::Point<float> position, CursorReadout& readout) const override;
    /** How long ago the pointed column (or row) was drawn, in seconds; NaN before it was. */
    double timeAt (juce::Point<float> position) const override;
    /** A line at the column (or row) drawn nearest the moment, within what the picture holds. */
    juce::Rectangle<float> timeMark (double secondsAgo) const override;

    /** The colour index 0..255 of a level in dB on a scale from floorDb to topDb. */
    static uint8_t levelIndex (float levelDb, float floorDb, float topDb) noexcept;
    /** The opacity 20..255 of a colour index: even the lowest level stays faintly visible. */
    static uint8_t indexAlpha (int index) noexcept;

    /** The panel's own analysis. */
    SpectrumAnalyser analyser;
    /** The picture, the content's size (each side at least 4 pixels); null until the first tick. */
    juce::Image image;
    /** Draws image at the display's pixels. */
    UpscaledImage imageDrawer;
    /** One colour index per pixel, row-major, the same layout as image. */
    std::vector<uint8_t> levelIndices;
    /** Palette index the colours were built for; -1 forces a rebuild. */
    int colourTablePalette = -1;
    /** Samples received since the last analysis. */
    int64_t newSamples = 0;
    /** Samples received since the panel was built. */
    int64_t samplesReceived = 0;
    /** For each column (scrolling left) or row (scrolling down), samplesReceived when it was drawn; -1 before. */
    std::vector<int64_t> drawnAt;

private:
    bool changed = true;
    double gridSampleRate = 0.0; // the rate whose frequency axis was last shown

    void recolour();
    /** Where the window composes the frames (scales 1 and 2) and the picture scrolls left, draws the picture
        composed over the frame's pixels under it, kept from frame to frame: the picture moves by whole pixels
        and the frame's rows are each one colour, so the composite moves with it and only the new columns are
        composed. False, drawing nothing, where that does not hold. */
    bool drawComposite (juce::Graphics& g, int x, int y);
    /** Composes the picture's columns into composite as the renderer draws them over the underlay. */
    void compose (juce::Range<int> columns);
    /** Whether drawComposite will compose at this scale with the underlay it has. */
    bool composes (float scale) const;
    /** The column or row of drawnAt that position lies in; -1 outside. */
    int timeSlotAt (juce::Point<float> position) const noexcept;
    /** Seconds since the slot was drawn; NaN before it was. */
    double secondsSinceDrawn (int slot) const noexcept;
    void scrollLeft (int step, const std::vector<float>& levels, int numPoints, float floorDb, float topDb);
    void scrollDown (int step, const std::vector<float>& levels, int numPoints, float floorDb, float topDb);

    /** Premultiplied pixel of every index in the current colours. */
    std::array<juce::PixelARGB, 256> pixelTable {};
    /** The grid labels, kept as a picture. */
    PixelLayer labelPicture;

    juce::Image underlay; // the frame's device pixels under the picture
    juce::Image underlayFrame; // the frame picture they were taken from: a new one has new pixels
    juce::Rectangle<int> underlayArea; // the picture's device pixels within the panel
    float underlayScale = 0.0f;
    int underlayPalette = -1;
    bool underlayUsable = false; // opaque, inside the frame, and each row one colour
    juce::Image composite; // ARGB, opaque: the picture over the underlay
    juce::Image composedImage; // the picture composite shows
    bool compositeCurrent = false;
    bool pictureRedrawn = true; // other than by scrolling left, since composite was brought up to date
    int pendingScroll = 0; // columns the picture scrolled left since then
};
} // namespace velmora
