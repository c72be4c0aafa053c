#include "panels/OscilloscopePanel.h"

#include "panels/PanelHelpers.h"
#include "theme/Palettes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

namespace velmora
{
namespace
{
    using oscilloscopeOptions::Channels;

    constexpr int ringMask = OscilloscopePanel::ringSize - 1;
    constexpr std::array<double, 4> windowMs { 5.0, 10.0, 20.0, 50.0 }; // by Window choice
    constexpr int minWindowSamples = 16;

    constexpr double rmsRiseSeconds = 0.3;
    constexpr double rmsFallSeconds = 1.5;
    constexpr float autoFill = 0.9f; // the louder estimate fills about 90 % of the half-height
    constexpr float peakShare = 0.55f;
    constexpr float rmsShare = 2.8f;
    constexpr float minLevel = 0.02f; // caps the automatic gain at 45 in silence
    constexpr float halfHeightShare = 0.48f; // a full-scale sample at fixed gain
    constexpr float traceLimit = 1.1f; // just beyond the content, where the panel's clip cuts the trace
    constexpr float pointsPerPixel = 0.6f;
    constexpr float stripMarginPx = 8.0f; // the glow's ends reach a little beyond the trace
    constexpr float glowThickness = 4.5f;
    constexpr float glowAlpha = 0.16f;
    constexpr float coreThickness = 1.4f;
    constexpr float accentBrightening = 0.3f;

    enum Channel
    {
        monoChannel,
        leftChannel,
        rightChannel
    };

    /** A horizontal gradient across area, painted into a strip one pixel tall that a stroke's fill repeats
        downwards, and made (by makeGradient) only when the area, the scale or the palette has changed. */
    template <typename MakeGradient>
    void updateStrip (PixelLayer& strip, juce::Rectangle<float> area, float scale, juce::int64 key, MakeGradient makeGradient)
    {
        const juce::Rectangle<float> stripArea (area.getX() - stripMarginPx, area.getY(), area.getWidth() + 2.0f * stripMarginPx, 1.0f / scale);
        strip.refresh (stripArea, scale, key, [&] (juce::Graphics& g)
            {
            g.setGradientFill (makeGradient (area.getX(), area.getRight()));
            // Over the layer's every row: at a scale where the area's top falls inside a device pixel, a row only
            // partly covered would be repeated down the trace as a dim stripe.
            g.fillRect (stripArea.expanded (0.0f, 1.0f / scale)); });
    }
} // namespace

OscilloscopePanel::OscilloscopePanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
    , leftRing ((size_t)ringSize, 0.0f)
    , rightRing ((size_t)ringSize, 0.0f)
{
}

void OscilloscopePanel::pushSamples (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        leftRing[(size_t)writeIndex] = l;
        rightRing[(size_t)writeIndex] = r;
        writeIndex = (writeIndex + 1) & ringMask;
        blockPeak = juce::jmax (blockPeak, std::abs (l), std::abs (r));
        sumSquares += ((double)l * l + (double)r * r) * 0.5;
    }
    sampleCount += juce::jmax (0, numSamples);
    // A whole ring of samples would leave the write index where it was.
    if (numSamples > 0)
        shownWindow = -1;
}

void OscilloscopePanel::timerTick (float dtSeconds)
{
    const auto dt = (double)dtSeconds;
    peakEnvelope = juce::jmax ((float)std::exp (-dt) * peakEnvelope, blockPeak);
    blockPeak = 0.0f;

    const auto r = (float)std::sqrt (sumSquares / juce::jmax (sampleCount, 1));
    sumSquares = 0.0;
    sampleCount = 0;

    const auto k = (float)std::exp (-dt / (r > rmsLevel ? rmsRiseSeconds : rmsFallSeconds));
    rmsLevel += (1.0f - k) * (r - rmsLevel);

    const auto window = windowSamples();
    const auto start = findTriggerStart (window);
    bool flat = true;
    for (int d = 0; d < window && flat; ++d)
    {
        const auto i = (size_t)((start + d) & ringMask);
        flat = leftRing[i] == 0.0f && rightRing[i] == 0.0f;
    }
    const auto gain = currentGain();
    changed = ! (flat && shownFlat) && (flat != shownFlat || start != shownStart || writeIndex != shownWriteIndex || gain != shownGain);
    shownFlat = flat;
    shownStart = start;
    shownWindow = window;
    shownWriteIndex = writeIndex;
    shownGain = gain;
}

int OscilloscopePanel::windowSamples() const
{
    const auto samples = (int)(windowMs[(size_t)getOption (oscilloscopeOptions::window)] * 0.001 * context->sampleRate);
    return juce::jlimit (minWindowSamples, maxWindowSamples, samples);
}

float OscilloscopePanel::monoAt (int position) const noexcept
{
    const auto i = (size_t)(position & ringMask);
    return (leftRing[i] + rightRing[i]) * 0.5f;
}

int OscilloscopePanel::findTriggerStart (int window) const
{
    // Newest first, so the view shows the latest crossing that still has a full window after it.
    for (int m = writeIndex - window; m > writeIndex - 2 * window; --m)
        if (monoAt (m - 1) < 0.0f && monoAt (m) >= 0.0f)
            return m & ringMask;
    return (writeIndex - window) & ringMask;
}

float OscilloscopePanel::currentGain() const
{
    if (getOption (oscilloscopeOptions::gain) == GainChoice::fixed)
        return 1.0f;
    return autoFill / juce::jmax (peakShare * peakEnvelope, rmsShare * rmsLevel, minLevel);
}

bool OscilloscopePanel::readAt (juce::Point<float> position, CursorReadout& readout) const
{
    const auto content = contentBounds();
    if (content.isEmpty() || ! (context->sampleRate > 0.0))
        return false;
    const auto windowMs = 1000.0 * windowSamples() / context->sampleRate;
    const auto timeMs = windowMs * (double)juce::jlimit (0.0f, 1.0f, (position.x - content.getX()) / content.getWidth());
    std::snprintf (readout.addLine ("", "ms").value.data(), readoutCapacity, "%.2f", timeMs);

    // The trace's own scale: a sample v lies at centre - v x gain x half-height.
    const auto centre = content.getY() + 0.5f * content.getHeight();
    const auto amplitude = (centre - position.y) / (halfHeightShare * content.getHeight() * currentGain());
    std::snprintf (readout.addLine().value.data(), readoutCapacity, "%+.3f", (double)amplitude);
    writeLevel (readout, "", gainToDb (std::abs (amplitude)), "dBFS");

    readout.marks[0] = { std::floor (position.x), content.getY(), 1.0f, content.getHeight() };
    readout.marks[1] = { content.getX(), std::floor (position.y), content.getWidth(), 1.0f };
    return true;
}

void OscilloscopePanel::buildTrace (int channel, int start, int window, float gain, juce::Rectangle<float> area)
{
    const auto x = area.getX();
    const auto w = area.getWidth();
    const auto centre = area.getY() + 0.5f * area.getHeight();
    const auto halfHeight = halfHeightShare * area.getHeight();
    const auto step = juce::jmax (1, (int)std::ceil ((float)window / juce::jmax (pointsPerPixel * w, 1.0f)));

    trace.clear();
    // Only the window's own samples: the sample one window after the start may be the oldest in the ring.
    for (int d = 0; d < window; d += step)
    {
        const auto i = (size_t)((start + d) & ringMask);
        const auto v = channel == leftChannel ? leftRing[i]
            : channel == rightChannel         ? rightRing[i]
                                              : (leftRing[i] + rightRing[i]) * 0.5f;
        const auto y = centre - juce::jlimit (-traceLimit, traceLimit, gain * v) * halfHeight;
        const auto px = x + (float)d * w / (float)window;
        if (d == 0)
            trace.startNewSubPath (px, y);
        else
            trace.lineTo (px, y);
    }
}

juce::Range<float> OscilloscopePanel::traceRows (int start, int window, float gain, juce::Rectangle<float> area) const
{
    const bool stereo = getOption (oscilloscopeOptions::channels) == Channels::leftAndRight;
    auto lowest = std::numeric_limits<float>::max();
    auto highest = std::numeric_limits<float>::lowest();
    for (int d = 0; d < window; ++d)
    {
        const auto i = (size_t)((start + d) & ringMask);
        const auto l = leftRing[i], r = rightRing[i];
        const auto a = stereo ? l : (l + r) * 0.5f;
        const auto b = stereo ? r : a;
        lowest = juce::jmin (lowest, a, b);
        highest = juce::jmax (highest, a, b);
    }
    const auto centre = area.getY() + 0.5f * area.getHeight();
    const auto halfHeight = halfHeightShare * area.getHeight();
    const auto rowOf = [&] (float v)
    { return centre - juce::jlimit (-traceLimit, traceLimit, gain * v) * halfHeight; };
    return window > 0 ? juce::Range<float> (rowOf (highest), rowOf (lowest)) : juce::Range<float> (centre, centre);
}

void OscilloscopePanel::addChangedArea (juce::RectangleList<int>& area) const
{
    const auto content = contentBounds();
    // The paint searches again when samples came after the tick or the window changed.
    if (paintedArea.isEmpty() || paintedArea != content || shownStart < 0 || windowSamples() != shownWindow || writeIndex != shownWriteIndex)
    {
        Panel::addChangedArea (area);
        return;
    }
    // Half the glow's width beyond the samples (a steep end's cap is tilted, so its corners reach past the content's
    // sides), and two pixels for smoothed edges.
    const auto rows = traceRows (shownStart, shownWindow, shownGain, content).getUnionWith (paintedRows);
    const auto margin = glowThickness / 2.0f + 2.0f;
    area.add (content.withTop (rows.getStart()).withBottom (rows.getEnd()).expanded (margin).getSmallestIntegerContainer());
}

void OscilloscopePanel::strokeTrace (juce::Graphics& g, PixelLayer& fill)
{
    // The strip is opaque, so the opacity sets the alpha of every colour.
    for (const auto& [thickness, alpha] : { std::pair { glowThickness, glowAlpha }, std::pair { coreThickness, 1.0f } })
        fill.strokePath (g, trace, juce::PathStrokeType (thickness, juce::PathStrokeType::beveled, juce::PathStrokeType::butt), alpha);
}

void OscilloscopePanel::paintContent (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (juce::Rectangle<float> (x, (float)(int)(y + 0.5f * h), w, 1.0f));
    for (int i = 1; i <= 3; ++i)
        g.fillRect (juce::Rectangle<float> ((float)(int)(x + (float)i * 0.25f * w), y, 1.0f, h));

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto window = windowSamples();
    // The tick has searched these samples already.
    const auto start = window == shownWindow && writeIndex == shownWriteIndex ? shownStart : findTriggerStart (window);
    const auto gain = currentGain();
    const auto scale = displayScaleOf (g);
    const auto paletteIndex = juce::jlimit (0, numPalettes - 1, context->palette);
    const auto& palette = theme::getPalette (paletteIndex);
    paintedArea = area;
    paintedRows = traceRows (start, window, gain, area);

    if (getOption (oscilloscopeOptions::channels) == Channels::leftAndRight)
    {
        const auto accentGradient = [] (juce::Colour accent)
        {
            return [accent] (float from, float to)
            { return juce::ColourGradient (accent, from, 0.0f, accent.brighter (accentBrightening), to, 0.0f, false); };
        };
        updateStrip (leftFill, area, scale, paletteIndex, accentGradient (palette.accent1));
        updateStrip (rightFill, area, scale, paletteIndex, accentGradient (palette.accent3));
        buildTrace (leftChannel, start, window, gain, area);
        strokeTrace (g, leftFill);
        buildTrace (rightChannel, start, window, gain, area);
        strokeTrace (g, rightFill);
        return;
    }

    updateStrip (monoFill, area, scale, paletteIndex, [&palette] (float from, float to)
        {
        juce::ColourGradient ramp (palette.ramp[2], from, 0.0f, palette.ramp[4], to, 0.0f, false);
        ramp.addColour (0.5, palette.ramp[3]);
        return ramp; });
    buildTrace (monoChannel, start, window, gain, area);
    strokeTrace (g, monoFill);
}
} // namespace velmora
