#include "panels/LevelsPanel.h"

#include "panels/PanelHelpers.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr float noLevel = -std::numeric_limits<float>::infinity();
    constexpr float ceilingDb = 3.0f;
    constexpr float rmsTimeConstantSeconds = 0.3f;
    constexpr float peakFallDbPerSecond = 24.0f;
    constexpr float holdSeconds = 1.5f;
    constexpr float holdFallDbPerSecond = 12.0f;
    constexpr float clipLevel = 1.0f; // full scale: a sample must go above it to clip

    constexpr float minHeightForMaximum = 90.0f; // the "MAX PK" strip needs room below it for the bars
    constexpr float maximumStripPx = 26.0f;
    constexpr float captionHeightPx = 10.0f;
    constexpr float minWidthForScale = 60.0f;
    constexpr float scaleColumnPx = 18.0f;
    constexpr float scaleLabelWidthPx = 15.0f;
    constexpr float scaleLabelHeightPx = 10.0f;
    constexpr float barGapPx = 4.0f;
    constexpr float litTolerancePx = 0.5f; // a segment lights when its top is at most this far above the level
    constexpr float peakUnderRmsOpacity = 0.38f;
    constexpr float smoothStopDb = 6.0f;

    using levelsOptions::Look;
    using levelsOptions::Range;
    using levelsOptions::Show;

    /** The scale's floor in dB for a choice of the Range option. */
    float floorForRange (Range range) noexcept
    {
        return range == Range::db24 ? -24.0f : (range == Range::db48 ? -48.0f : -60.0f);
    }

    const juce::String& tooltipText()
    {
        static const juce::String text ("Click to reset the peak hold and clip indicators");
        return text;
    }
} // namespace

bool LevelsPanel::LayoutKey::operator== (const LayoutKey& other) const noexcept
{
    return content == other.content && scale == other.scale && palette == other.palette && look == other.look
        && range == other.range && stereo == other.stereo;
}

LevelsPanel::LevelsPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
    , peakDb { noLevel, noLevel }
    , holdDb { noLevel, noLevel }
    , maxPeakDb { noLevel, noLevel }
    , captionFont (theme::numberFont (8.5f))
    , maxValueFont (theme::numberFont (12.0f))
{
    setTooltip (tooltipText());
}

void LevelsPanel::pushSamples (const float* left, const float* right, int numSamples)
{
    if (right == nullptr)
        right = left;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i];
        const auto r = right[i];
        blockPeak[0] = juce::jmax (blockPeak[0], std::abs (l));
        blockPeak[1] = juce::jmax (blockPeak[1], std::abs (r));
        sumSquares[0] += (double)l * (double)l;
        sumSquares[1] += (double)r * (double)r;
    }
    sampleCount += juce::jmax (0, numSamples);
}

void LevelsPanel::timerTick (float dt)
{
    const auto a = std::exp (-dt / rmsTimeConstantSeconds);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        if (sampleCount > 0)
            meanSquare[ch] = (1.0 - a) * sumSquares[ch] / sampleCount + a * meanSquare[ch];
        else
            meanSquare[ch] = a * meanSquare[ch];

        const auto p = gainToDb (blockPeak[ch]);

        peakDb[ch] = std::isfinite (peakDb[ch]) ? peakDb[ch] - peakFallDbPerSecond * dt : noLevel;
        peakDb[ch] = juce::jmax (peakDb[ch], p);

        if (p >= holdDb[ch] || ! std::isfinite (holdDb[ch]))
        {
            holdDb[ch] = p;
            holdAge[ch] = 0.0f;
        }
        else
        {
            holdAge[ch] += dt;
            if (holdAge[ch] > holdSeconds)
                holdDb[ch] -= holdFallDbPerSecond * dt;
        }

        maxPeakDb[ch] = juce::jmax (maxPeakDb[ch], p);
        if (blockPeak[ch] > clipLevel)
            clipped[ch] = true;

        blockPeak[ch] = 0.0f;
        sumSquares[ch] = 0.0;
    }
    sampleCount = 0;

    // After the signal stops, the bars fall under the floor and the panel stops being repainted.
    const auto shown = shownState();
    changed = shown != lastShownState;
    lastShownState = shown;
}

std::array<float, 10> LevelsPanel::shownState() const
{
    const auto floor = floorForRange (getOption (levelsOptions::range));
    std::array<float, 10> state {};
    for (size_t ch = 0; ch < 2; ++ch)
    {
        state[ch * 4] = normaliseToRange (peakDb[ch], floor, ceilingDb);
        state[ch * 4 + 1] = normaliseToRange (powerToDb (meanSquare[ch]), floor, ceilingDb);
        state[ch * 4 + 2] = std::isfinite (holdDb[ch]) && holdDb[ch] > floor ? holdDb[ch] : floor;
        state[ch * 4 + 3] = clipped[ch] ? 1.0f : 0.0f;
    }
    // The read-out changes only with a new maximum or a reset; -200 stands for none.
    state[8] = juce::jmax (juce::jmax (maxPeakDb[0], maxPeakDb[1]), -200.0f);
    state[9] = context->stereo ? 1.0f : 0.0f;
    return state;
}

void LevelsPanel::resetMeasurement()
{
    maxPeakDb = { noLevel, noLevel };
    clipped = { false, false };
}

float LevelsPanel::levelToY (float levelDb) const noexcept
{
    return barArea.getBottom() - barArea.getHeight() * normaliseToRange (levelDb, floorDb, ceilingDb);
}

void LevelsPanel::updateLayout (const LayoutKey& key)
{
    layoutKey = key;
    floorDb = floorForRange ((Range)key.range);
    ledLook = key.look == (int)Look::ledSegments;
    numBars = key.stereo ? 2 : 1;
    const auto& palette = theme::getPalette (key.palette);

    auto area = key.content;
    captionText.clear();
    showMaximum = area.getHeight() > minHeightForMaximum;
    if (showMaximum)
    {
        const auto strip = area.removeFromTop (juce::jmin (area.getHeight(), maximumStripPx));
        captionText.add ("MAX PK", captionFont, strip.withHeight (captionHeightPx), juce::Justification::centred);
        maximumText.setLayout (maxValueFont, strip.withTrimmedTop (captionHeightPx), juce::Justification::centred, textSpan());
    }

    const auto scaleColumn = area.getWidth() > minWidthForScale ? area.removeFromLeft (scaleColumnPx) : juce::Rectangle<float>();
    barArea = area;

    scaleText.clear();
    if (! scaleColumn.isEmpty() && floorDb <= 0.0f)
    {
        const auto step = floorDb < -30.0f ? 12.0f : 6.0f;
        for (auto v = 0.0f; v >= floorDb; v -= step)
            scaleText.addNumber (juce::String ((int)v), captionFont,
                { scaleColumn.getX(), levelToY (v) - scaleLabelHeightPx / 2.0f, scaleLabelWidthPx, scaleLabelHeightPx },
                juce::Justification::centredRight, textSpan());
    }

    const auto barWidth = juce::jmax (0.0f, numBars == 2 ? (area.getWidth() - barGapPx) / 2.0f : area.getWidth());
    for (int i = 0; i < 2; ++i)
    {
        bars[(size_t)i] = { area.getX() + (float)i * (barWidth + barGapPx), area.getY(), barWidth, area.getHeight() };
        barBackgrounds[(size_t)i].clear();
        barBackgrounds[(size_t)i].addRoundedRectangle (bars[(size_t)i], 2.0f);
        clipCaps[(size_t)i].clear();
        clipCaps[(size_t)i].addRoundedRectangle (bars[(size_t)i].withHeight (juce::jmin (4.0f, area.getHeight())), 1.5f);
    }

    // The colour of a level: the ramp from 0.2 at the floor to its brightest at full scale, red above it.
    const auto levelColour = [this, &palette] (float v)
    {
        if (v > 0.0f)
            return theme::warningRed;
        return theme::rampColourAt (palette, 0.2f + 0.8f * normaliseToRange (v, floorDb, 0.0f));
    };

    const auto top = area.getY(), height = area.getHeight(), bottom = area.getBottom();
    litBars.redraw (area, key.scale, [&] (juce::Graphics& g)
        {
        for (int i = 0; i < numBars; ++i)
        {
            const auto& r = bars[(size_t)i];
            if (ledLook)
            {
                for (auto c = bottom - ledSegmentPx; c >= top; c -= ledSegmentPitchPx)
                {
                    g.setColour (levelColour (floorDb + (bottom - c) / height * (ceilingDb - floorDb)));
                    g.fillRect (juce::Rectangle<float> (r.getX(), c, r.getWidth(), ledSegmentPx));
                }
                continue;
            }
            juce::ColourGradient gradient (levelColour (floorDb), 0.0f, bottom, theme::warningRed, 0.0f, top, false);
            for (auto u = floorDb; u < 0.0f; u += smoothStopDb)
                gradient.addColour (1.0 - (levelToY (u) - top) / height, levelColour (u));
            g.setGradientFill (gradient);
            g.fillRect (r);
        } });
}

float LevelsPanel::litTop (int bar, float levelDb) const noexcept
{
    const auto& r = bars[(size_t)bar];
    const auto top = levelToY (levelDb);
    if (! ledLook)
        return juce::jmax (top, r.getY());

    // The highest segment whose top lies at most half a pixel above the level, if any.
    return litSegmentTop (r.getBottom(), juce::jmax (top - litTolerancePx, r.getY()), layoutKey.scale);
}

LevelsPanel::BarMarks LevelsPanel::marksOf (int bar) const noexcept
{
    const auto show = getOption (levelsOptions::show);
    const auto i = (size_t)bar;
    const auto& r = bars[i];
    BarMarks marks;
    // The RMS bar is opaque, so the peak bar shows only above it.
    marks.rmsTop = show != Show::peak ? litTop (bar, powerToDb (meanSquare[i])) : r.getBottom();
    marks.peakTop = show != Show::rms ? litTop (bar, peakDb[i]) : r.getBottom();
    const auto hold = holdDb[i];
    if (std::isfinite (hold) && hold > floorDb)
        marks.holdY = levelToY (hold);
    marks.clipped = clipped[i];
    return marks;
}

void LevelsPanel::addChangedArea (juce::RectangleList<int>& area) const
{
    // The layout is made by the paint; until it matches the content and the channels, anything may move.
    if (! marksPainted || layoutKey.content != contentBounds() || layoutKey.stereo != context->stereo
        || layoutKey.palette != juce::jlimit (0, numPalettes - 1, context->palette))
    {
        Panel::addChangedArea (area);
        return;
    }
    // The read-out strip and the bars' rows do not overlap, so marking them takes nothing from the heap.
    const auto content = contentBounds();
    auto barsTop = std::numeric_limits<int>::lowest();
    if (showMaximum)
    {
        const auto strip = content.withBottom (barArea.getY()).expanded (2.0f).getSmallestIntegerContainer();
        area.add (strip);
        barsTop = strip.getBottom();
    }

    for (int i = 0; i < numBars; ++i)
    {
        const auto now = marksOf (i);
        const auto& before = paintedMarks[(size_t)i];
        auto top = std::numeric_limits<float>::max();
        auto bottom = std::numeric_limits<float>::lowest();
        const auto include = [&] (float from, float to)
        {
            top = juce::jmin (top, from, to);
            bottom = juce::jmax (bottom, from, to);
        };
        if (now.peakTop != before.peakTop)
            include (now.peakTop, before.peakTop);
        if (now.rmsTop != before.rmsTop)
            include (now.rmsTop, before.rmsTop);
        if (now.holdY != before.holdY)
            for (const auto y : { now.holdY, before.holdY })
                if (y >= 0.0f)
                    include (y - 1.0f, y + 1.0f);
        if (now.clipped != before.clipped)
        {
            const auto cap = clipCaps[(size_t)i].getBounds();
            include (cap.getY(), cap.getBottom());
        }
        // Two pixels to spare above and below for smoothed edges; a bar's sides are its own.
        if (top > bottom)
            continue;
        const auto rows = bars[(size_t)i].withY (top).withBottom (bottom).expanded (0.0f, 2.0f).getSmallestIntegerContainer();
        area.add (rows.withTop (juce::jmax (rows.getY(), barsTop)));
    }
}

void LevelsPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const LayoutKey key { content, displayScaleOf (g),
        juce::jlimit (0, numPalettes - 1, context->palette), (int)getOption (levelsOptions::look), (int)getOption (levelsOptions::range), context->stereo };
    if (! (key == layoutKey))
        updateLayout (key);
    const auto show = getOption (levelsOptions::show);

    if (showMaximum)
    {
        g.setColour (theme::textSecondary.withAlpha (0.45f));
        captionText.draw (g);
        const auto m = juce::jmax (maxPeakDb[0], maxPeakDb[1]);
        maximumText.show (writeDb (maximumChars, m, 1));
        g.setColour (m > 0.0f ? theme::warningRed : theme::textPrimary.withAlpha (0.9f));
        maximumText.draw (g);
    }

    g.setColour (theme::textSecondary.withAlpha (0.35f));
    scaleText.draw (g);

    for (int i = 0; i < numBars; ++i)
    {
        const auto& r = bars[(size_t)i];
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        g.fillPath (barBackgrounds[(size_t)i]);

        const auto marks = marksOf (i);
        paintedMarks[(size_t)i] = marks;
        if (show != Show::rms)
            litBars.fillRect (g, r.withTop (marks.peakTop).withBottom (juce::jmax (marks.peakTop, marks.rmsTop)), show == Show::peak ? 1.0f : peakUnderRmsOpacity);
        if (show != Show::peak)
            litBars.fillRect (g, r.withTop (marks.rmsTop), 1.0f);

        if (marks.holdY >= 0.0f)
        {
            g.setColour (theme::textPrimary.withAlpha (0.85f));
            g.fillRect (juce::Rectangle<float> (r.getX(), marks.holdY - 1.0f, r.getWidth(), 2.0f));
        }
        if (marks.clipped)
        {
            g.setColour (theme::warningRed);
            g.fillPath (clipCaps[(size_t)i]);
        }
    }

    marksPainted = true;

    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.fillRect (juce::Rectangle<float> (barArea.getX(), (float)(int)levelToY (0.0f), barArea.getWidth(), 1.0f));
}
} // namespace velmora
