#include "panels/SpectrumPanel.h"

#include "panels/FrequencyGrid.h"
#include "panels/PanelHelpers.h"
#include "theme/Palettes.h"

#include <array>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    using spectrumOptions::Style;

    constexpr std::array<float, 3> smoothingMsByChoice { 80.0f, 300.0f, 1000.0f }; // by Speed choice
    constexpr int fftOrder = 13; // 8192 points: 5.9 Hz bins at 48 kHz
    constexpr float traceBandwidthOctaves = 1.0f / 6.0f;
    constexpr int minPoints = 8;

    // 1/3-octave bands: centres 1000 x 2^(i/3) for i = -16 .. 13, cut off above the axis.
    constexpr int firstBandIndex = -16;
    constexpr int lastBandIndex = 13;

    constexpr float peakHoldSeconds = 0.6f;
    constexpr float peakFallDbPerSecond = 20.0f;
    constexpr float floorDb = -200.0f;
    constexpr float silentPower = 1.26e-20f; // 1 dB above the analyser's floor, before its tilt

    constexpr std::array<float, 4> levelGridDb { -18.0f, -36.0f, -54.0f, -72.0f };
    constexpr float levelGridAlpha = 0.03f;
    constexpr float gradientMiddle = 0.45f; // where accent2 sits in the frequency sweep
    constexpr float fillAlpha = 0.55f;
    constexpr float fillShadeAlpha = 0.75f;
    constexpr float glowAlpha = 0.22f;
    constexpr float glowThicknessPx = 4.0f;
    constexpr float lineThicknessPx = 1.6f;
    constexpr float sideAlpha = 0.75f;
    constexpr float sideThicknessPx = 1.2f;
    constexpr float wideBandPx = 10.0f; // bands wider than this on average get the wider gaps
    constexpr float wideHalfGapPx = 1.0f;
    constexpr float narrowHalfGapPx = 0.5f;
    constexpr float minBarWidthPx = 1.0f;
    constexpr float barBottomAlpha = 0.35f;
    constexpr float rampLowStop = 0.15f; // By level starts above the ramp's near-black end
    constexpr float rampMiddleStop = 0.6f;
    constexpr float ledDimmest = 0.75f; // lit LEDs brighten from 0.75 at the bottom to 1.25 at the top
    constexpr float ledBrighteningSpan = 0.5f;
    constexpr float ledHeightPx = 3.0f;
    constexpr float ledPitchPx = 4.5f;
    constexpr float unlitAlpha = 0.06f;
    constexpr float peakBrightening = 0.4f;
    constexpr float peakHeightPx = 2.0f;
    constexpr float labelAlpha = 0.5f;
    constexpr float pictureMarginPx = 4.0f; // strokes and peak markers reach a little past the content

    /** Centre of the 1/3-octave band with the index counted from 1 kHz, in Hz. */
    double bandCentreHz (int index) noexcept
    {
        return 1000.0 * std::pow (2.0, index / 3.0);
    }

    /** Ratio of a band's upper edge to its centre. */
    double halfBandRatio() noexcept
    {
        return std::pow (2.0, 1.0 / 6.0);
    }

    /** The 1/3-octave bands up to the last whose centre is at or below maxFrequency, each at the floor. */
    void layOutBands (float maxFrequency, std::vector<SpectrumBand>& bands)
    {
        bands.clear();
        for (int i = firstBandIndex; i <= lastBandIndex; ++i)
        {
            const auto centre = bandCentreHz (i);
            if (centre > (double)maxFrequency)
                break;
            bands.push_back ({ (float)(centre / halfBandRatio()), (float)(centre * halfBandRatio()), floorDb });
        }
    }

    float levelToY (float db, juce::Rectangle<float> content) noexcept
    {
        return content.getBottom() - content.getHeight() * normaliseToRange (db, SpectrumPanel::bottomDb, SpectrumPanel::topDb);
    }

    juce::ColourGradient frequencyGradient (const theme::Palette& palette, juce::Rectangle<float> content)
    {
        juce::ColourGradient gradient (palette.accent1, content.getX(), 0.0f, palette.accent3, content.getRight(), 0.0f, false);
        gradient.addColour (gradientMiddle, palette.accent2);
        return gradient;
    }

    /** The colour of a trace for the Line and Filled styles, as a fill. */
    juce::FillType traceFill (ColourChoice colourMode, const theme::Palette& palette, juce::Rectangle<float> content)
    {
        if (colourMode == ColourChoice::byFrequency)
            return frequencyGradient (palette, content);
        if (colourMode == ColourChoice::byLevel)
        {
            juce::ColourGradient gradient (theme::rampColourAt (palette, rampLowStop), 0.0f, content.getBottom(),
                theme::rampColourAt (palette, 1.0f), 0.0f, content.getY(), false);
            gradient.addColour (0.5, theme::rampColourAt (palette, rampMiddleStop));
            return gradient;
        }
        return palette.highlight;
    }

    /** The horizontal extent of a band's bar, kept inside the content. */
    juce::Range<float> barColumn (const SpectrumBand& band, juce::Rectangle<float> content, const SpectrumSettings& settings, float halfGap) noexcept
    {
        const auto x = frequencyToX (band.lowFrequency, content, settings.minFrequency, settings.maxFrequency) + halfGap;
        // The top band reaches past the axis end when the maximum is half a low sample rate.
        const auto right = juce::jmin (frequencyToX (band.highFrequency, content, settings.minFrequency, settings.maxFrequency) - halfGap, content.getRight());
        return { x, x + juce::jmax (right - x, minBarWidthPx) };
    }

    /** The whole device pixels a band's colours take in a cached picture: the band's span, or the bar where a
        narrow bar reaches past it. The bar's own edges are then anti-aliased once, by the shape filled with the
        picture, and not a second time by the picture. Neighbouring bands meet at a pixel boundary. */
    juce::Range<float> pictureColumn (const SpectrumBand& band, juce::Range<float> bar, juce::Rectangle<float> content,
        const SpectrumSettings& settings, float scale) noexcept
    {
        const auto spanStart = frequencyToX (band.lowFrequency, content, settings.minFrequency, settings.maxFrequency);
        const auto spanEnd = juce::jmin (frequencyToX (band.highFrequency, content, settings.minFrequency, settings.maxFrequency), content.getRight());
        const auto snap = [scale] (float x)
        { return std::round (x * scale) / scale; };
        return { snap (juce::jmin (spanStart, bar.getStart())), snap (juce::jmax (spanEnd, bar.getEnd())) };
    }

    float halfGapFor (juce::Rectangle<float> content, size_t numBands) noexcept
    {
        return content.getWidth() / (float)juce::jmax ((size_t)1, numBands) > wideBandPx ? wideHalfGapPx : narrowHalfGapPx;
    }

    /** Top of LED segment k, counted upwards from the bottom. */
    float ledTop (int k, juce::Rectangle<float> content) noexcept
    {
        return content.getBottom() - ledHeightPx - ledPitchPx * (float)k;
    }

    juce::Colour barColour (ColourChoice colourMode, const theme::Palette& palette, const juce::ColourGradient& sweep,
        juce::Range<float> column, juce::Rectangle<float> content)
    {
        if (colourMode == ColourChoice::byFrequency)
            return sweep.getColourAtPosition ((column.getStart() + column.getLength() / 2.0f - content.getX()) / content.getWidth());
        return palette.highlight;
    }
} // namespace

bool SpectrumPanel::PictureKey::operator== (const PictureKey& other) const noexcept
{
    return content == other.content && scale == other.scale && palette == other.palette && style == other.style
        && colourMode == other.colourMode && maxFrequency == other.maxFrequency;
}

SpectrumPanel::SpectrumPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
{
    bands.reserve ((size_t)(lastBandIndex - firstBandIndex + 1));
    bandPeaks.reserve (bands.capacity());
    bandPoints.reserve (bands.capacity());
    barColumns.reserve (bands.capacity());
    pictureColumns.reserve (bands.capacity());
}

void SpectrumPanel::pushSamples (const float* left, const float* right, int numSamples)
{
    analyser.pushSamples (left, right, numSamples);
}

SpectrumSettings SpectrumPanel::makeSettings() const
{
    SpectrumSettings settings;
    settings.channelMode = getOption (spectrumOptions::channels) == spectrumOptions::Channels::midSide ? 1 : 0;
    settings.fftOrder = fftOrder;
    // Bars take the largest bin per point; the traces average a sixth of an octave to calm the noise floor.
    settings.bandwidthOctaves = getOption (spectrumOptions::style) < Style::bars ? traceBandwidthOctaves : 0.0f;
    settings.smoothingMs = smoothingMsByChoice[(size_t)getOption (spectrumOptions::speed)];
    settings.slopeDbPerOctave = slopeByChoice[(size_t)getOption (spectrumOptions::slope)];
    settings.sampleRate = context->sampleRate;
    settings.minFrequency = axisMinFrequencyHz;
    settings.maxFrequency = axisMaxFrequency (settings.sampleRate);
    return settings;
}

void SpectrumPanel::layOutBandPoints (const SpectrumSettings& settings, int numPoints)
{
    bandLayoutPoints = numPoints;
    bandLayoutMaxFrequency = settings.maxFrequency;
    layOutBands (settings.maxFrequency, bands);

    const auto lastPoint = (double)(numPoints - 1);
    const auto logSpan = std::log ((double)settings.maxFrequency / settings.minFrequency);
    bandPoints.clear();
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto centre = bandCentreHz (firstBandIndex + (int)b);
        // Floor and ceil, so a band narrower than the point spacing still covers a point. Every band lies above
        // the minimum frequency, so its lower edge never maps past its upper one.
        const auto lo = (int)juce::jlimit (0.0, lastPoint, std::floor (std::log (centre / halfBandRatio() / settings.minFrequency) * lastPoint / logSpan));
        const auto hi = (int)juce::jlimit (0.0, lastPoint, std::ceil (std::log (centre * halfBandRatio() / settings.minFrequency) * lastPoint / logSpan));
        bandPoints.push_back ({ lo, hi });
    }
}

void SpectrumPanel::timerTick (float dtSeconds)
{
    const auto settings = makeSettings();
    const auto numPoints = juce::jmax ((int)contentBounds().getWidth(), minPoints);
    analyser.analyse (settings, numPoints, dtSeconds);

    if (numPoints != bandLayoutPoints || settings.maxFrequency != bandLayoutMaxFrequency)
        layOutBandPoints (settings, numPoints);

    const auto& levels = analyser.outputs[0].levelsDb;
    for (size_t b = 0; b < bands.size(); ++b)
    {
        const auto points = bandPoints[b];
        double sum = 0.0;
        for (int p = points.getStart(); p <= points.getEnd(); ++p)
            sum += std::pow (10.0, levels[(size_t)p] / 10.0);
        bands[b].levelDb = (float)(10.0 * std::log10 (juce::jmax (sum / (points.getLength() + 1), 1.0e-20)));
    }

    bandPeaks.resize (bands.size(), BandPeak { floorDb, 0.0f });
    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& peak = bandPeaks[b];
        if (bands[b].levelDb >= peak.levelDb)
        {
            peak = { bands[b].levelDb, 0.0f };
            continue;
        }
        peak.holdSeconds += dtSeconds;
        if (peak.holdSeconds > peakHoldSeconds)
            peak.levelDb -= dtSeconds * peakFallDbPerSecond;
    }

    // Levels under the axis all draw at its bottom, so in silence the picture settles and is not painted again.
    const auto size = (size_t)(analyser.numChannels * numPoints) + 2 * bands.size();
    changed = shownLevels.size() != size || shownMaxFrequency != settings.maxFrequency;
    shownLevels.resize (size);
    shownMaxFrequency = settings.maxFrequency;
    size_t k = 0;
    const auto show = [&] (float height)
    {
        changed = changed || shownLevels[k] != height;
        shownLevels[k++] = height;
    };
    for (int c = 0; c < analyser.numChannels; ++c)
        for (const auto db : analyser.outputs[(size_t)c].levelsDb)
            show (normaliseToRange (db, bottomDb, topDb));
    for (size_t b = 0; b < bands.size(); ++b)
    {
        show (normaliseToRange (bands[b].levelDb, bottomDb, topDb));
        show (bandPeaks[b].levelDb > bottomDb ? normaliseToRange (bandPeaks[b].levelDb, bottomDb, topDb) : -1.0f);
    }
}

bool SpectrumPanel::readAt (juce::Point<float> position, CursorReadout& readout) const
{
    const auto content = contentBounds();
    if (content.isEmpty())
        return false;
    const auto settings = makeSettings();
    const auto along = juce::jlimit (0.0f, 1.0f, (position.x - content.getX()) / content.getWidth());
    const auto frequency = frequencyAlong (along, settings.minFrequency, settings.maxFrequency);

    // The analyser's floor (-200 dB plus the tilt) is silence, not a level.
    const auto shownLevel = [&settings] (float levelDb, double atHz)
    {
        const auto floorThere = floorDb + settings.slopeDbPerOctave * (float)std::log2 (atHz / 1000.0);
        return levelDb > floorThere + 1.0f ? levelDb : -std::numeric_limits<float>::infinity();
    };

    if (getOption (spectrumOptions::style) >= Style::bars)
    {
        for (size_t b = 0; b < bands.size(); ++b)
        {
            // Beyond the bands at either end of the axis, the nearest band reads.
            if ((frequency < bands[b].lowFrequency && b > 0) || (frequency >= bands[b].highFrequency && b + 1 < bands.size()))
                continue;
            const auto centre = bandCentreHz (firstBandIndex + (int)b);
            readout.marks[0] = { std::floor (frequencyToX ((float)centre, content, settings.minFrequency, settings.maxFrequency)), content.getY(), 1.0f, content.getHeight() };
            writeFrequency (readout, centre);
            writeLevel (readout, "", shownLevel (bands[b].levelDb, centre), "dB");
            return true;
        }
        return false;
    }

    readout.marks[0] = { std::floor (position.x), content.getY(), 1.0f, content.getHeight() };
    writeFrequency (readout, frequency);
    writeNote (readout, frequency);
    const auto midSide = analyser.numChannels > 1;
    for (int c = 0; c < analyser.numChannels; ++c)
    {
        // The level the trace shows: its vertices are every second point, each the larger of its pair.
        const auto& output = analyser.outputs[(size_t)c];
        const auto n = (int)output.levelsDb.size();
        // A point's own power tells silence: the tilt of the floor differs between the pointer and a vertex, which
        // lies octaves away in a narrow panel.
        const auto levelOf = [&output, n] (int p)
        { return p < n && (size_t)p < output.smoothedPower.size() && output.smoothedPower[(size_t)p] > silentPower ? output.levelsDb[(size_t)p] : -std::numeric_limits<float>::infinity(); };
        auto level = -std::numeric_limits<float>::infinity();
        if (n >= 2)
        {
            const auto point = (int)std::lround (along * (float)(n - 1) / 2.0f) * 2;
            const auto i = juce::jmin (point, (n - 1) / 2 * 2);
            level = juce::jmax (levelOf (i), levelOf (i + 1));
        }
        writeLevel (readout, midSide ? (c == 0 ? "M" : "S") : "", level, "dB");
    }
    return true;
}

void SpectrumPanel::drawFrequencyLabels (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto settings = makeSettings();
    drawFrequencyGridLabels (g, content, settings.minFrequency, settings.maxFrequency, false, theme::textPrimary.withAlpha (labelAlpha), textSpan());
}

void SpectrumPanel::refreshPictures (juce::Rectangle<float> content, float scale, const SpectrumSettings& settings, Style style, ColourChoice colourMode)
{
    const PictureKey key { content, scale, context->palette, (int)style, (int)colourMode, settings.maxFrequency };
    if (key == pictureKey)
        return;
    pictureKey = key;

    for (auto* picture : { &linePicture, &fillPicture, &barPicture, &litPicture, &unlitPicture, &peakPicture })
        picture->reset();

    labelPicture.redraw (frequencyGridLabelArea (content, false), scale, [this, content] (juce::Graphics& g)
        { drawFrequencyLabels (g, content); });

    if (style < Style::bars)
        drawTracePictures (content, scale, style, colourMode);
    else
        drawBarPictures (content, scale, settings, style, colourMode);
}

void SpectrumPanel::drawTracePictures (juce::Rectangle<float> content, float scale, Style style, ColourChoice colourMode)
{
    const auto& palette = theme::getPalette (context->palette);
    const auto area = content.expanded (pictureMarginPx);
    const auto colour = traceFill (colourMode, palette, content);

    linePicture.redraw (area, scale, [&] (juce::Graphics& g)
        {
        g.setFillType (colour);
        g.fillRect (area); });

    if (style != Style::filled)
        return;

    fillPicture.redraw (area, scale, [&] (juce::Graphics& g)
        {
        g.setFillType (colour);
        g.setOpacity (fillAlpha);
        g.fillRect (area);
        // Darkens the lower part of the fill.
        g.setGradientFill (juce::ColourGradient (palette.panelBase.withAlpha (0.0f), 0.0f, content.getY(),
            palette.panelBase.withAlpha (fillShadeAlpha), 0.0f, content.getBottom(), false));
        g.fillRect (area); });
}

void SpectrumPanel::drawBarPictures (juce::Rectangle<float> content, float scale, const SpectrumSettings& settings, Style style, ColourChoice colourMode)
{
    // The band layout depends only on the maximum frequency; the pictures do not wait for the first tick.
    std::vector<SpectrumBand> layout;
    layOutBands (settings.maxFrequency, layout);

    const auto& palette = theme::getPalette (context->palette);
    const auto area = content.expanded (pictureMarginPx);
    const auto sweep = frequencyGradient (palette, content);
    const auto halfGap = halfGapFor (content, layout.size());
    barColumns.clear();
    pictureColumns.clear();
    for (const auto& band : layout)
    {
        barColumns.push_back (barColumn (band, content, settings, halfGap));
        pictureColumns.push_back (pictureColumn (band, barColumns.back(), content, settings, scale));
    }

    peakPicture.redraw (area, scale, [&] (juce::Graphics& g)
        {
        for (size_t b = 0; b < layout.size(); ++b)
        {
            const auto bar = barColumns[b];
            const auto column = pictureColumns[b];
            const auto base = colourMode == ColourChoice::byLevel ? palette.ramp[4] : barColour (colourMode, palette, sweep, bar, content);
            g.setColour (base.brighter (peakBrightening));
            g.fillRect (juce::Rectangle<float> (column.getStart(), area.getY(), column.getLength(), area.getHeight()));
        } });

    if (style == Style::bars)
    {
        barPicture.redraw (area, scale, [&] (juce::Graphics& g)
            {
            for (size_t b = 0; b < layout.size(); ++b)
            {
                const auto bar = barColumns[b];
                const auto column = pictureColumns[b];
                auto low = theme::rampColourAt (palette, rampLowStop);
                auto high = theme::rampColourAt (palette, 1.0f);
                if (colourMode != ColourChoice::byLevel)
                {
                    high = barColour (colourMode, palette, sweep, bar, content);
                    low = high.withAlpha (barBottomAlpha);
                }
                g.setGradientFill (juce::ColourGradient (low, 0.0f, content.getBottom(), high, 0.0f, content.getY(), false));
                g.fillRect (juce::Rectangle<float> (column.getStart(), content.getY(), column.getLength(), content.getHeight()));
            } });
        return;
    }

    const auto paintSegments = [&] (juce::Graphics& g, bool lit)
    {
        for (size_t b = 0; b < layout.size(); ++b)
        {
            const auto bar = barColumns[b];
            const auto column = pictureColumns[b];
            const auto colour = barColour (colourMode, palette, sweep, bar, content);
            for (int k = 0; ledTop (k, content) >= content.getY(); ++k)
            {
                const auto y = ledTop (k, content);
                const auto t = 1.0f - (y - content.getY()) / content.getHeight();
                auto segment = colourMode == ColourChoice::byLevel ? theme::rampColourAt (palette, juce::jlimit (0.0f, 1.0f, t * (1.0f - rampLowStop) + rampLowStop)) : colour;
                segment = lit ? segment.withMultipliedBrightness (ledDimmest + ledBrighteningSpan * t) : segment.withAlpha (unlitAlpha);
                g.setColour (segment);
                g.fillRect (juce::Rectangle<float> (column.getStart(), y, column.getLength(), ledHeightPx));
            }
        }
    };
    litPicture.redraw (area, scale, [&] (juce::Graphics& g)
        { paintSegments (g, true); });
    unlitPicture.redraw (area, scale, [&] (juce::Graphics& g)
        { paintSegments (g, false); });
}

void SpectrumPanel::paintTraces (juce::Graphics& g, juce::Rectangle<float> content, Style style, float scale)
{
    for (int c = analyser.numChannels - 1; c >= 0; --c)
    {
        const auto& levels = analyser.outputs[(size_t)c].levelsDb;
        const auto n = (int)levels.size();
        if (n < 2)
            continue;

        // Every second point, carrying the larger level of its pair, so narrow peaks survive.
        auto& path = c == 1 ? sidePath : tracePath;
        path.clear();
        const auto step = content.getWidth() / (float)(n - 1);
        for (int i = 0; i < n; i += 2)
        {
            const auto v = i + 1 < n ? juce::jmax (levels[(size_t)i], levels[(size_t)i + 1]) : levels[(size_t)i];
            const auto x = content.getX() + (float)i * step;
            const auto y = levelToY (v, content);
            if (i == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }

        if (c == 1)
        {
            g.setColour (theme::getPalette (context->palette).accent3.withAlpha (sideAlpha));
            // Stroked into a kept path, so the outline's storage is reused from frame to frame.
            juce::PathStrokeType (sideThicknessPx, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (strokedPath, path, {}, scale);
            g.fillPath (strokedPath);
            continue;
        }

        if (style == Style::filled)
        {
            fillShape.clear();
            fillShape.addPath (path);
            fillShape.lineTo (content.getRight(), content.getBottom());
            fillShape.lineTo (content.getX(), content.getBottom());
            fillShape.closeSubPath();
            fillPicture.fillPath (g, fillShape);
        }

        linePicture.strokePath (g, path, juce::PathStrokeType (glowThicknessPx, juce::PathStrokeType::beveled, juce::PathStrokeType::butt), glowAlpha);
        linePicture.strokePath (g, path, juce::PathStrokeType (lineThicknessPx, juce::PathStrokeType::beveled, juce::PathStrokeType::butt));
    }
}

void SpectrumPanel::paintBars (juce::Graphics& g, juce::Rectangle<float> content, Style style)
{
    // The columns were laid out with the pictures for this content and axis; the editor ticks before it paints,
    // so the bands are those of the same axis, or none before the first tick.
    barPath.clear();
    unlitPath.clear();
    peakPath.clear();

    for (size_t b = 0; b < juce::jmin (bands.size(), barColumns.size()); ++b)
    {
        const auto column = barColumns[b];
        const auto barTop = levelToY (bands[b].levelDb, content);

        if (style == Style::bars)
        {
            barPath.addRectangle (column.getStart(), barTop, column.getLength(), juce::jmax (content.getBottom() - barTop, 0.0f));
        }
        else
        {
            // Lit segments are those whose top lies at or below the bar's top; the split runs through the gap
            // above the highest lit one, so no segment is cut.
            int numLit = 0;
            while (ledTop (numLit, content) >= content.getY() && ledTop (numLit, content) >= barTop)
                ++numLit;
            const auto split = numLit > 0 ? ledTop (numLit - 1, content) - (ledPitchPx - ledHeightPx) / 2.0f : content.getBottom();
            barPath.addRectangle (column.getStart(), split, column.getLength(), content.getBottom() - split);
            if (split > content.getY())
                unlitPath.addRectangle (column.getStart(), content.getY(), column.getLength(), split - content.getY());
        }

        if (b < bandPeaks.size() && bandPeaks[b].levelDb > bottomDb)
            peakPath.addRectangle (column.getStart(), levelToY (bandPeaks[b].levelDb, content) - peakHeightPx, column.getLength(), peakHeightPx);
    }

    if (style == Style::ledBars)
    {
        unlitPicture.fillPath (g, unlitPath);
        litPicture.fillPath (g, barPath);
    }
    else
    {
        barPicture.fillPath (g, barPath);
    }
    peakPicture.fillPath (g, peakPath);
}

juce::Range<float> SpectrumPanel::traceRows (juce::Rectangle<float> content) const noexcept
{
    // Each level's own row, as the traces place it (a value that is not finite lies on the bottom).
    auto top = content.getBottom(), bottom = content.getY();
    for (int c = 0; c < analyser.numChannels; ++c)
        for (const auto db : analyser.outputs[(size_t)c].levelsDb)
        {
            const auto y = levelToY (db, content);
            top = juce::jmin (top, y);
            bottom = juce::jmax (bottom, y);
        }
    return { top, juce::jmax (top, bottom) };
}

void SpectrumPanel::addChangedArea (juce::RectangleList<int>& area) const
{
    const auto content = contentBounds();
    // A new axis (another sample rate) moves the grid too.
    if (paintedContent.isEmpty() || paintedContent != content || getOption (spectrumOptions::style) >= Style::bars
        || paintedMaxFrequency != makeSettings().maxFrequency)
    {
        Panel::addChangedArea (area);
        return;
    }
    // Only the rows the traces cross, then or now: below their lowest point the fill (or the grid alone) covers
    // whole rows alike in both. The widest reach of a stroke past its points: the side trace's mitred joins, at
    // most three times its thickness beyond a segment's end; two pixels more for smoothed edges.
    constexpr float margin = 8.0f;
    const auto rows = traceRows (content).getUnionWith (paintedTraceRows);
    area.add (content.withTop (rows.getStart()).withBottom (rows.getEnd()).expanded (margin).getSmallestIntegerContainer());
    // The traces draw every second point, so the fill's edge may run from the last one down to the bottom right
    // corner, through every row below: the columns from the last point on are marked to the bottom.
    const auto n = (int)analyser.outputs[0].levelsDb.size();
    if (getOption (spectrumOptions::style) == Style::filled && n >= 2)
    {
        const auto lastX = content.getX() + (float)((n - 1) / 2 * 2) * (content.getWidth() / (float)(n - 1));
        area.add (content.withLeft (lastX).withTop (rows.getStart()).expanded (margin).getSmallestIntegerContainer());
    }
}

void SpectrumPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto settings = makeSettings();
    const auto style = getOption (spectrumOptions::style);
    const auto colourMode = getOption (spectrumOptions::colour);
    const auto scale = displayScaleOf (g);
    refreshPictures (content, scale, settings, style, colourMode);

    drawFrequencyGrid (g, content, settings.minFrequency, settings.maxFrequency, false);
    g.setColour (juce::Colours::white.withAlpha (levelGridAlpha));
    for (const auto db : levelGridDb)
        g.fillRect (juce::Rectangle<float> (content.getX(), (float)(int)levelToY (db, content), content.getWidth(), 1.0f));

    paintedContent = {};
    if (style < Style::bars)
    {
        paintTraces (g, content, style, scale);
        paintedContent = content;
        paintedTraceRows = traceRows (content);
        paintedMaxFrequency = settings.maxFrequency;
    }
    else
    {
        paintBars (g, content, style);
    }

    labelPicture.draw (g);
}
} // namespace velmora
