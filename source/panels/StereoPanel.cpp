#include "panels/StereoPanel.h"

#include "panels/PanelHelpers.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdio>
#include <limits>

namespace velmora
{
namespace
{
    using stereoOptions::Correlation;
    using stereoOptions::Display;

    constexpr float meterHeightPx = 20.0f; // the correlation meter below the plot
    constexpr float minPlotSizePx = 8.0f;

    constexpr double rootHalf = 0.7071; // mid and side of a pair are (L + R) and (R - L) scaled by this
    constexpr double correlationSeconds = 0.15;
    constexpr double minMeanSquare = 1.0e-8; // below this a channel counts as silent
    constexpr double peakHoldSeconds = 1.5;
    constexpr double rmsRiseSeconds = 0.3;
    constexpr double rmsFallSeconds = 1.5;
    constexpr double petalFadeSeconds = 0.6;
    constexpr double fixedGainFraction = 0.95 / 1.4142; // a full-scale mono signal reaches 95 % of the radius
    constexpr double autoPeakFraction = 0.9;
    constexpr double autoRmsFraction = 0.33;
    constexpr double minPeakHold = 0.01; // floors keep silence at the centre instead of blowing it up
    constexpr double minRms = 0.002;
    constexpr int plottedPairsPerTick = 3000; // every step-th pending pair is plotted
    constexpr double dotsDecayPerFrame = 0.8; // at 60 frames per second
    constexpr double linesDecayPerFrame = 0.72;
    constexpr int maxLineSteps = 64;
    constexpr double lineDepositPerStep = 0.6;
    constexpr float neighbourShare = 0.25f;
    constexpr float densityResponse = 0.45f; // how fast a cell's colour saturates with deposits
    constexpr float colourOffset = 40.0f; // the faintest cell uses the ramp from about 15 %
    constexpr float colourSpan = 215.0f;
    constexpr float alphaSpan = 330.0f;
    // Below this a cell's alpha, (int) ((1 - exp (-density x response)) x alphaSpan), is 0 (from about 0.0067), so it
    // is transparent without the exponential; most of the plot decays to such cells.
    constexpr float invisibleDensity = 0.006f;

    juce::Colour guideColour()
    {
        return juce::Colours::white.withAlpha (0.06f);
    }

} // namespace

StereoPanel::StereoPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
    , labelFont (theme::numberFont (9.0f))
    , valueFont (theme::numberFont (11.0f))
    , scaleFont (theme::numberFont (8.0f))
{
    // Reserved once: a tick never grows them.
    pendingLeft.reserve ((size_t)maxPendingPairs);
    pendingRight.reserve ((size_t)maxPendingPairs);
}

StereoPanel::Geometry StereoPanel::geometry() const
{
    const auto content = contentBounds();
    const auto contentWidth = content.getWidth();
    auto available = content.getHeight();
    if (getOption (stereoOptions::correlation) == Correlation::on)
        available -= juce::jmin (available, meterHeightPx);
    return { contentWidth, content.getY(), available, content.getX() + contentWidth / 2.0f,
        juce::jmax (juce::jmin (available, contentWidth), minPlotSizePx) };
}

void StereoPanel::addChangedArea (juce::RectangleList<int>& area) const
{
    const auto content = contentBounds();
    if (getOption (stereoOptions::display) == Display::flower)
    {
        Panel::addChangedArea (area);
        return;
    }
    // Two pixels to spare around each part for smoothed edges.
    const auto geo = geometry();
    const auto hs = geo.plotSize / 2.0f;
    const auto left = (int)(geo.centreX - hs);
    const auto top = (int)(geo.contentTop + geo.availableHeight / 2.0f - hs);
    // The meter's band and the plot's part do not overlap, so marking them takes nothing from the heap.
    auto plotBottom = std::numeric_limits<int>::max();
    if (getOption (stereoOptions::correlation) == Correlation::on)
    {
        const auto band = content.withTop (content.getBottom() - meterHeightPx).expanded (2.0f).getSmallestIntegerContainer();
        area.add (band);
        plotBottom = band.getY();
    }
    // Where the picture lies where it was painted, only what showed then or shows now moves.
    juce::Rectangle<int> plot;
    if (image.isValid() && paintedImageArea == juce::Rectangle<int> (left, top, image.getWidth(), image.getHeight()))
    {
        const auto moved = densityBounds.getUnion (paintedDensityBounds);
        if (! moved.isEmpty())
            plot = (moved + paintedImageArea.getPosition()).expanded (2);
    }
    else
    {
        plot = juce::Rectangle<int> (left, top, (int)geo.plotSize + 1, (int)geo.plotSize + 1).expanded (2);
    }
    if (! plot.isEmpty())
        area.add (plot.withBottom (juce::jmin (plot.getBottom(), plotBottom)));
}

void StereoPanel::pushSamples (const float* left, const float* right, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        if ((int)pendingLeft.size() < maxPendingPairs)
        {
            pendingLeft.push_back (l);
            pendingRight.push_back (r);
        }
        sumLL += (double)l * l;
        sumRR += (double)r * r;
        sumLR += (double)l * r;
        peak = juce::jmax (peak, std::abs (l), std::abs (r));
    }
    sampleCount += juce::jmax (0, numSamples);
}

void StereoPanel::timerTick (float dtSeconds)
{
    // The fading picture and petals decay towards zero; denormals would make that slow.
    juce::ScopedNoDenormals noDenormals;
    const auto dt = (double)dtSeconds;

    const auto k = std::exp (-dt / correlationSeconds);
    meanLL *= k;
    meanRR *= k;
    meanLR *= k;
    if (sampleCount > 0)
    {
        meanLL += (1.0 - k) * sumLL / sampleCount;
        meanRR += (1.0 - k) * sumRR / sampleCount;
        meanLR += (1.0 - k) * sumLR / sampleCount;
    }

    hasSignal = meanLL > minMeanSquare && meanRR > minMeanSquare;
    correlation = hasSignal ? (float)juce::jlimit (-1.0, 1.0, meanLR / std::sqrt (meanLL * meanRR)) : 0.0f;

    peakHold = juce::jmax ((float)(peakHold * std::exp (-dt / peakHoldSeconds)), peak);
    const auto rms = (float)std::sqrt ((meanLL + meanRR) * 0.5);
    const auto tau = rmsLevel < rms ? rmsRiseSeconds : rmsFallSeconds;
    rmsLevel += (float)(1.0 - std::exp (-dt / tau)) * (rms - rmsLevel);

    sumLL = sumRR = sumLR = 0.0;
    sampleCount = 0;
    peak = 0.0f;

    // The fades end in silence, and so do the repaints: the picture, the petals and the meter are compared with
    // what the last tick showed.
    changed = hasSignal != shownSignal || correlation != shownCorrelation;
    shownSignal = hasSignal;
    shownCorrelation = correlation;

    const auto size = (int)geometry().plotSize;
    const auto half = size / 2;
    const auto scale = getOption (stereoOptions::gain) == GainChoice::fixed
        ? half * fixedGainFraction
        : juce::jmin (half * autoPeakFraction / juce::jmax (peakHold * 0.5, minPeakHold),
            half * autoRmsFraction / juce::jmax ((double)rmsLevel, minRms));

    const auto display = getOption (stereoOptions::display);
    if (display == Display::flower)
        updateFlower (dtSeconds, scale, half);
    else
        updateDensity (dtSeconds, display == Display::lines, scale, size);

    pendingLeft.clear();
    pendingRight.clear();
}

void StereoPanel::updateFlower (float dt, double scale, int half)
{
    const auto fade = (float)std::exp (-(double)dt / petalFadeSeconds);
    const auto before = petals;
    for (auto& petal : petals)
        petal *= fade;

    const auto radiusScale = scale / half;
    for (size_t i = 0; i < pendingLeft.size(); ++i)
    {
        auto m = (pendingLeft[i] + pendingRight[i]) * rootHalf;
        auto s = (pendingRight[i] - pendingLeft[i]) * rootHalf;
        if (m < 0.0)
        {
            // The lower half folds onto the upper.
            m = -m;
            s = -s;
        }
        const auto r = std::sqrt (m * m + s * s) * radiusScale;
        if (! (r > 0.0) || ! std::isfinite (r))
            continue;
        const auto sector = juce::jlimit (0, numPetals - 1, (int)(std::atan2 (m, s) / juce::MathConstants<double>::pi * numPetals));
        petals[(size_t)sector] = juce::jmax (petals[(size_t)sector], (float)juce::jmin (r, 1.0));
    }
    changed = changed || petals != before;
}

void StereoPanel::updateDensity (float dt, bool lines, double scale, int size)
{
    const auto cells = (size_t)size * (size_t)size;
    if (density.size() != cells)
    {
        density.assign (cells, 0.0f);
        image = juce::Image (juce::Image::ARGB, size, size, true);
        changed = true;
        renderWhole = true;
    }

    if (context->palette != colourTablePalette)
    {
        colourTablePalette = context->palette;
        makeLevelColourTable (theme::getPalette (colourTablePalette), colourTable);
        changed = true;
        renderWhole = true;
    }

    const auto fade = (float)std::pow (lines ? linesDecayPerFrame : dotsDecayPerFrame, (double)dt * 60.0);
    for (auto& cell : density)
        cell *= fade;

    depositBounds = {};
    const auto step = juce::jmax ((int)pendingLeft.size() / plottedPairsPerTick, 1);
    if (lines)
        depositLines (scale, size, step);
    else
        depositDots (scale, size, step);

    renderDensity (size);
}

void StereoPanel::deposit (double x, double y, float amount, int size)
{
    // Compared before truncating: the outer ring of cells stays empty, and huge values never reach an int.
    const auto limit = (double)(size - 1);
    if (! (x >= 1.0 && x < limit && y >= 1.0 && y < limit))
        return;
    const auto cell = (size_t)((int)y * size + (int)x);
    depositBounds = depositBounds.getUnion ({ (int)x - 1, (int)y - 1, 3, 3 });
    density[cell] += amount;
    density[cell - 1] += amount * neighbourShare;
    density[cell + 1] += amount * neighbourShare;
    density[cell - (size_t)size] += amount * neighbourShare;
    density[cell + (size_t)size] += amount * neighbourShare;
}

void StereoPanel::depositDots (double scale, int size, int step)
{
    const auto half = (double)(size / 2);
    const auto n = pendingLeft.size();
    for (size_t i = 0; i < n; i += (size_t)step)
    {
        const auto x = (pendingRight[i] - pendingLeft[i]) * rootHalf * scale + half;
        const auto y = half - (pendingLeft[i] + pendingRight[i]) * rootHalf * scale;
        deposit (x, y, 1.0f, size);
    }
}

void StereoPanel::depositLines (double scale, int size, int step)
{
    const auto half = (double)(size / 2);
    const auto n = pendingLeft.size();
    double previousX = 0.0, previousY = 0.0;
    // A tick's first pair only starts the line: lines are not joined across ticks.
    for (size_t i = 0; i < n; i += (size_t)step)
    {
        const auto x = (pendingRight[i] - pendingLeft[i]) * rootHalf * scale + half;
        const auto y = half - (pendingLeft[i] + pendingRight[i]) * rootHalf * scale;
        if (i > 0)
        {
            const auto dx = x - previousX;
            const auto dy = y - previousY;
            const auto length = std::hypot (dx, dy);
            const auto steps = length < maxLineSteps ? juce::jmax (1, (int)std::ceil (length)) : maxLineSteps;
            const auto amount = (float)(lineDepositPerStep / std::sqrt ((double)steps));
            for (int j = 0; j < steps; ++j)
            {
                const auto t = (double)j / steps;
                deposit (previousX + dx * t, previousY + dy * t, amount, size);
            }
        }
        previousX = x;
        previousY = y;
    }
}

void StereoPanel::renderDensity (int size)
{
    // A transparent pixel stays so while its cell only fades (the colour's alpha grows with the density), so
    // only the cells that showed and those the deposits reached can change.
    const auto region = renderWhole ? juce::Rectangle<int> (size, size) : densityBounds.getUnion (depositBounds).getIntersection ({ size, size });
    renderWhole = false;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    juce::uint32 difference = 0;
    int left = size, right = -1, top = size, bottom = -1;
    for (int y = region.getY(); y < region.getBottom(); ++y)
    {
        int rowLeft = size, rowRight = -1;
        const auto* row = density.data() + (size_t)y * (size_t)size;
        auto* line = pixels.getLinePointer (y);
        for (int x = region.getX(); x < region.getRight(); ++x)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + x * pixels.pixelStride);
            const auto v = row[x];
            const auto before = pixel->getNativeARGB();
            if (v < invisibleDensity)
            {
                *pixel = juce::PixelARGB (0, 0, 0, 0);
            }
            else
            {
                const auto f = 1.0f - std::exp (-v * densityResponse);
                const auto index = juce::jlimit (0, 255, (int)(f * colourSpan + colourOffset));
                const auto alpha = juce::jlimit (0, 255, (int)(f * alphaSpan));
                // Colour::withAlpha (alpha).getPixelARGB(), without its two calls a pixel.
                const auto colour = colourTable[(size_t)index];
                *pixel = juce::PixelARGB ((juce::uint8)alpha, colour.getRed(), colour.getGreen(), colour.getBlue());
                pixel->premultiply();
            }
            difference |= before ^ pixel->getNativeARGB();
            if (pixel->getNativeARGB() != 0)
            {
                rowLeft = juce::jmin (rowLeft, x);
                rowRight = x;
            }
        }
        if (rowRight >= 0)
        {
            left = juce::jmin (left, rowLeft);
            right = juce::jmax (right, rowRight);
            top = juce::jmin (top, y);
            bottom = y;
        }
    }
    densityBounds = right >= 0 ? juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1) : juce::Rectangle<int>();
    changed = changed || difference != 0;
}

juce::Rectangle<float> StereoPanel::correlationValueBox (juce::Rectangle<float> content)
{
    const auto textWidth = juce::jmin (content.getWidth(), 46.0f);
    return { content.getX() + content.getWidth() - textWidth, content.getBottom() - 14.0f, textWidth, 14.0f };
}

void StereoPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto geo = geometry();
    const auto scale = displayScaleOf (g);
    const auto display = getOption (stereoOptions::display);
    const auto meter = getOption (stereoOptions::correlation) == Correlation::on;

    // Labels depend only on the geometry and the display, so they are laid out again only when those change.
    const auto labelsKey = (int)display + 3 * (meter ? 1 : 0);
    const juce::Rectangle<float> bounds (0.0f, 0.0f, (float)getWidth(), (float)getHeight());
    if (labelsKey != labelsMode || bounds != labelsArea)
    {
        labelsMode = labelsKey;
        labelsArea = bounds;
        leftRightLabels.clear();
        midLabel.clear();
        scaleLabels.clear();
        if (display == Display::flower)
        {
            const auto radius = juce::jmin (geo.availableHeight - 4.0f, geo.contentWidth / 2.0f);
            const auto baseline = geo.contentTop + geo.availableHeight - 2.0f;
            const auto offset = 0.72f * radius;
            leftRightLabels.add ("L", labelFont, { geo.centreX - offset - 12.0f, baseline - offset - 12.0f, 12.0f, 12.0f }, juce::Justification::centred);
            leftRightLabels.add ("R", labelFont, { geo.centreX + offset, baseline - offset - 12.0f, 12.0f, 12.0f }, juce::Justification::centred);
        }
        else
        {
            const auto hs = geo.plotSize / 2.0f;
            const auto top = geo.contentTop + geo.availableHeight / 2.0f - hs;
            const auto cy = top + hs;
            const auto offset = 0.66f * hs;
            leftRightLabels.add ("L", labelFont, { geo.centreX - offset - 10.0f, cy - offset - 10.0f, 12.0f, 12.0f }, juce::Justification::centred);
            leftRightLabels.add ("R", labelFont, { geo.centreX + offset - 2.0f, cy - offset - 10.0f, 12.0f, 12.0f }, juce::Justification::centred);
            midLabel.add ("M", labelFont, { geo.centreX + 3.0f, top, 12.0f, 12.0f }, juce::Justification::centredLeft);
        }
        if (meter)
        {
            correlationValue.setLayout (valueFont, correlationValueBox (content), juce::Justification::centredRight, textSpan());
            const auto bottom = content.getBottom();
            const auto barWidth = content.getWidth() - juce::jmin (content.getWidth(), 46.0f) - 6.0f;
            scaleLabels.addNumber ("-1", scaleFont, { content.getX() + 3.0f, bottom - 21.0f, 20.0f, 10.0f }, juce::Justification::centredLeft, textSpan());
            scaleLabels.addNumber ("+1", scaleFont, { content.getX() + 3.0f + barWidth - 20.0f, bottom - 21.0f, 20.0f, 10.0f }, juce::Justification::centredRight, textSpan());
        }
    }

    if (display == Display::flower)
        paintFlower (g, geo, scale);
    else
        paintPlot (g, geo, scale);

    if (meter)
        paintCorrelation (g, content);
}

void StereoPanel::paintFlower (juce::Graphics& g, const Geometry& geo, float scale)
{
    const auto radius = juce::jmin (geo.availableHeight - 4.0f, geo.contentWidth / 2.0f);
    if (radius <= 0.0f)
        return;
    const auto cx = geo.centreX;
    const auto gy = geo.contentTop + geo.availableHeight - 2.0f;
    const auto pi = juce::MathConstants<float>::pi;
    const auto& palette = theme::getPalette (context->palette);

    guides.refresh ({ cx - radius - 1.0f, gy - radius - 1.0f, 2.0f * radius + 2.0f, radius + 2.0f }, scale, (int)Display::flower, [&] (juce::Graphics& layer)
        {
        layer.setColour (guideColour());
        juce::Path arcs;
        for (const auto r : { 0.5f * radius, radius })
        {
            arcs.clear();
            arcs.addCentredArc (cx, gy, r, r, 0.0f, -pi / 2.0f, pi / 2.0f, true);
            layer.strokePath (arcs, juce::PathStrokeType (1.0f));
        }
        for (const auto angle : { pi / 4.0f, pi / 2.0f, 3.0f * pi / 4.0f })
            layer.drawLine (cx, gy, cx + std::cos (angle) * radius, gy - std::sin (angle) * radius, 1.0f); });
    guides.draw (g);

    flowerFill.refresh ({ cx - radius, gy - radius, 2.0f * radius, radius }, scale, juce::jlimit (0, numPalettes - 1, context->palette), [&] (juce::Graphics& layer)
        {
        juce::ColourGradient gradient (theme::rampColourAt (palette, 0.35f).withAlpha (0.9f), cx, gy,
            theme::rampColourAt (palette, 1.0f).withAlpha (0.95f), cx + radius, gy, true);
        gradient.addColour (0.5, theme::rampColourAt (palette, 0.7f).withAlpha (0.9f));
        layer.setGradientFill (gradient);
        layer.fillRect (juce::Rectangle<float> (cx - radius, gy - radius, 2.0f * radius, radius)); });

    flowerPath.clear();
    flowerPath.startNewSubPath (cx, gy);
    for (int i = 0; i < numPetals; ++i)
    {
        const auto angle = ((float)i + 0.5f) / (float)numPetals * pi;
        const auto r = radius * petals[(size_t)i];
        flowerPath.lineTo (cx + std::cos (angle) * r, gy - std::sin (angle) * r);
    }
    flowerPath.closeSubPath();
    flowerFill.fillPath (g, flowerPath);
    juce::PathStrokeType (1.2f).createStrokedPath (flowerStroke, flowerPath, {}, scale);
    g.setColour (palette.highlight.withAlpha (0.8f));
    g.fillPath (flowerStroke);

    g.setColour (theme::textSecondary.withAlpha (0.5f));
    leftRightLabels.draw (g);
}

void StereoPanel::paintPlot (juce::Graphics& g, const Geometry& geo, float scale)
{
    const auto s = geo.plotSize;
    const auto hs = s / 2.0f;
    const auto top = geo.contentTop + geo.availableHeight / 2.0f - hs;
    const auto left = geo.centreX - hs;
    const auto cx = geo.centreX;
    const auto cy = top + hs;

    guides.refresh ({ left - 1.0f, top - 1.0f, s + 2.0f, s + 2.0f }, scale, (int)Display::dots, [&] (juce::Graphics& layer)
        {
        layer.setColour (guideColour());
        const auto d = hs * (float)rootHalf;
        layer.drawLine (cx - d, cy - d, cx + d, cy + d, 1.0f);
        layer.drawLine (cx + d, cy - d, cx - d, cy + d, 1.0f);
        layer.drawLine (cx, top, cx, top + s, 1.0f);
        layer.drawEllipse (left + 0.05f * s, top + 0.05f * s, 0.9f * s, 0.9f * s, 1.0f); });
    guides.draw (g);

    if (image.isValid())
    {
        g.setOpacity (1.0f);
        imageDrawer.draw (g, image, (int)left, (int)top, densityBounds);
        paintedImageArea = { (int)left, (int)top, image.getWidth(), image.getHeight() };
        paintedDensityBounds = densityBounds;
    }

    g.setColour (theme::textSecondary.withAlpha (0.5f));
    leftRightLabels.draw (g);
    g.setColour (theme::textSecondary.withAlpha (0.4f));
    midLabel.draw (g);
}

void StereoPanel::paintCorrelation (juce::Graphics& g, juce::Rectangle<float> content)
{
    const auto left = content.getX();
    const auto bottom = content.getBottom();
    const auto textWidth = juce::jmin (content.getWidth(), 46.0f);

    // Built without allocating; laid out again only when the shown text changes.
    ReadoutChars text;
    if (hasSignal)
        std::snprintf (text.data(), text.size(), "%s%.2f", correlation >= 0.0f ? "+" : "", (double)correlation);
    else
        std::snprintf (text.data(), text.size(), "%s", noValueUtf8);
    correlationValue.show (text.data());
    const auto negative = hasSignal && correlation < 0.0f;
    g.setColour (negative ? theme::warningRed : theme::textPrimary.withAlpha (0.85f));
    correlationValue.draw (g);

    const auto barWidth = content.getWidth() - textWidth - 6.0f;
    if (barWidth <= 0.0f)
        return; // no room for the bar beside the value
    const auto barLeft = left + 3.0f;
    const auto centre = barLeft + barWidth / 2.0f;

    spanPath.clear();
    spanPath.addRoundedRectangle (barLeft, bottom - 10.0f, barWidth, 6.0f, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillPath (spanPath);

    if (hasSignal)
    {
        const auto k = centre + barWidth * correlation * 0.5f;
        spanPath.clear();
        spanPath.addRoundedRectangle (juce::jmin (k, centre), bottom - 10.0f, std::abs (k - centre), 6.0f, 3.0f);
        g.setColour (negative ? theme::warningRed : theme::rampColourAt (theme::getPalette (context->palette), correlation * 0.55f + 0.45f));
        g.fillPath (spanPath);

        markerPath.clear();
        markerPath.addRoundedRectangle (k - 1.5f, bottom - 12.0f, 3.0f, 10.0f, 1.5f);
        g.setColour (theme::textPrimary);
        g.fillPath (markerPath);
    }

    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.fillRect (juce::Rectangle<float> ((float)(int)centre, bottom - 12.0f, 1.0f, 10.0f));

    g.setColour (theme::textSecondary.withAlpha (0.35f));
    scaleLabels.draw (g);
}
} // namespace velmora
