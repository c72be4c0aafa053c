#include "panels/LoudnessPanel.h"

#include "dsp/LoudnessMeter.h"
#include "panels/PanelHelpers.h"
#include "processor/Processor.h"
#include "theme/Fonts.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

namespace velmora
{
namespace
{
    constexpr float noLevel = -std::numeric_limits<float>::infinity();

    constexpr float minWidthForBars = 150.0f;
    constexpr float sectionShare = 0.26f; // of the width, for the bars and their scale
    constexpr float minSectionPx = 34.0f;
    constexpr float maxSectionPx = 64.0f;
    constexpr float maxSectionGapPx = 10.0f;
    constexpr float maxScaleColumnPx = 16.0f;
    constexpr float barGapPx = 4.0f;
    constexpr float barLetterRowPx = 11.0f;
    constexpr float barFloorLufs = -45.0f; // the bars span -45..0 LUFS
    constexpr float targetMarkerOverhangPx = 3.0f;

    constexpr float readoutWidthShare = 0.26f;
    constexpr float readoutHeightShare = 0.36f;
    constexpr float minReadoutFontPx = 16.0f;
    constexpr float maxReadoutFontPx = 60.0f;
    constexpr float unitGapPx = 6.0f;
    constexpr float minRoomForTargetLinePx = 14.0f;
    constexpr float targetLinePx = 15.0f;
    constexpr float gridGapPx = 4.0f;
    constexpr float cellHeightPx = 24.0f;
    constexpr float threeColumnWidthPx = 210.0f;
    constexpr float cellGapPx = 4.0f;
    constexpr float truePeakWarningDb = -1.0f; // within a decibel of full scale

    constexpr float targetsLufs[] = { 0.0f, -14.0f, -16.0f, -23.0f }; // by Target choice; "None" has none
    constexpr const char* units[] = { "LUFS S", "LUFS M", "LUFS I" };
    constexpr const char* cellNames[] = { "MOM", "SHORT", "INT", "LRA", "TP MAX", "PLR" };

    using loudnessOptions::Target;
} // namespace

bool LoudnessPanel::LayoutKey::operator== (const LayoutKey& other) const noexcept
{
    return content == other.content && scale == other.scale && palette == other.palette && readout == other.readout
        && target == other.target;
}

LoudnessPanel::LoudnessPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
    , momentary (noLevel)
    , shortTerm (noLevel)
    , integrated (noLevel)
    , momentaryMax (noLevel)
    , truePeakDb (noLevel)
    , smallFont (theme::numberFont (8.5f))
    , unitFont (theme::numberFont (10.0f))
    , targetFont (theme::numberFont (10.5f))
    , cellFont (theme::numberFont (12.0f))
{
}

void LoudnessPanel::timerTick (float)
{
    if (context->processor == nullptr)
        return;
    const auto& meter = context->processor->getLoudness();
    const auto before = std::make_tuple (momentary, shortTerm, momentaryMax, integrated, range, truePeakDb);
    momentary = meter.momentaryLufs.load();
    shortTerm = meter.shortTermLufs.load();
    momentaryMax = meter.momentaryMaxLufs.load();
    integrated = (float)integratedLoudness (meter);
    range = (float)loudnessRange (meter);
    const auto peak = context->processor->getTruePeakMax();
    truePeakDb = gainToDb (peak);
    // The readings move once per 100 ms block at most, so most ticks leave the panel as it is.
    changed = before != std::make_tuple (momentary, shortTerm, momentaryMax, integrated, range, truePeakDb);
}

void LoudnessPanel::addMenuItems (juce::PopupMenu& menu)
{
    menu.addItem (resetItemId, "Reset loudness (or click the panel)", true, false);
}

void LoudnessPanel::handleMenuResult (int id)
{
    if (id == resetItemId)
        resetMeasurement();
}

void LoudnessPanel::resetMeasurement()
{
    if (context->processor != nullptr)
        context->processor->requestLoudnessReset();
}

float LoudnessPanel::loudnessToY (float lufs) const noexcept
{
    return barBottom - normaliseToRange (lufs, barFloorLufs, 0.0f) * barHeight;
}

void LoudnessPanel::addChangedArea (juce::RectangleList<int>& area) const
{
    // The layout is made by the paint; until it matches the content, anything may move.
    if (layoutKey.content != contentBounds() || layoutKey.palette != juce::jlimit (0, numPalettes - 1, context->palette))
    {
        Panel::addChangedArea (area);
        return;
    }
    if (showBars)
        area.add (barsArea);
    area.add (textArea);
}

void LoudnessPanel::updateLayout (const LayoutKey& key)
{
    layoutKey = key;
    const auto& palette = theme::getPalette (key.palette);
    const auto content = key.content;
    const auto x = content.getX(), y = content.getY(), w = content.getWidth(), h = content.getHeight();

    hasTarget = key.target != (int)Target::none;
    targetLufs = targetsLufs[key.target];

    showBars = w >= minWidthForBars;
    auto left = x, width = w;
    scaleText.clear();
    barLetters.clear();
    if (showBars)
    {
        sectionWidth = juce::jmin (juce::jlimit (minSectionPx, maxSectionPx, sectionShare * w), w);
        const auto gap = juce::jmin (w - sectionWidth, maxSectionGapPx);
        left = x + sectionWidth + gap;
        width = w - sectionWidth - gap;

        scaleWidth = juce::jmin (sectionWidth, maxScaleColumnPx);
        barsLeft = x + scaleWidth;
        barWidth = (sectionWidth - scaleWidth - barGapPx) / 2.0f;
        barsTop = y;
        barHeight = juce::jmax (h - barLetterRowPx, 0.0f);
        barBottom = y + barHeight;

        for (auto lufs = -40; lufs <= 0; lufs += 10)
            scaleText.addNumber (juce::String (lufs), smallFont, { x - 2.0f, loudnessToY ((float)lufs) - 5.0f, 16.0f, 10.0f }, juce::Justification::centredRight, textSpan());

        for (size_t i = 0; i < 2; ++i)
        {
            const auto barX = barsLeft + (float)i * (barWidth + barGapPx);
            barBackgrounds[i].clear();
            barBackgrounds[i].addRoundedRectangle (barX, y, barWidth, barHeight, 2.0f);
            barLetters.add (i == 0 ? "M" : "S", smallFont, { barX, barBottom + 1.0f, barWidth, 10.0f }, juce::Justification::centred);
        }

        // Each segment's colour follows its height, not the level.
        const auto bottom = barBottom, top = barsTop, height = barHeight;
        litBars.redraw ({ barsLeft, barsTop, 2.0f * barWidth + barGapPx, barHeight }, key.scale, [&] (juce::Graphics& g)
            {
            for (auto v = bottom - ledSegmentPx; v >= top; v -= ledSegmentPitchPx)
            {
                g.setColour (theme::rampColourAt (palette, 0.25f + 0.75f * juce::jlimit (0.0f, 1.0f, (bottom - v) / height)));
                for (const auto barX : { barsLeft, barsLeft + barWidth + barGapPx })
                    g.fillRect (juce::Rectangle<float> (barX, v, barWidth, ledSegmentPx));
            } });
    }

    const auto readoutFont = theme::displayFont (juce::jlimit (minReadoutFontPx, maxReadoutFontPx, juce::jmin (readoutWidthShare * width, readoutHeightShare * h)), true);
    const auto row = juce::jmin (h, readoutFont.getHeight() + 4.0f);
    auto remaining = h - row;
    readoutText.setLayout (readoutFont, { left, y, width, row }, juce::Justification::bottomLeft, textSpan());
    readoutUnitBox = { left + unitGapPx, y + row - 14.0f, 60.0f, 12.0f };
    unitText.show (units[key.readout]);
    placeUnit();

    auto nextTop = y + row;
    showTargetLine = hasTarget && remaining > minRoomForTargetLinePx;
    if (showTargetLine)
    {
        const auto lineHeight = juce::jmin (remaining, targetLinePx);
        targetText.setLayout (targetFont, { left, nextTop, width, lineHeight }, juce::Justification::centredLeft, textSpan());
        remaining -= lineHeight;
        nextTop += lineHeight;
    }

    const auto gap = juce::jmin (remaining, gridGapPx);
    remaining -= gap;
    const auto gridTop = nextTop + gap;
    const auto columns = width > threeColumnWidthPx ? 3 : 2;
    const auto rowsForAllCells = columns == 3 ? 2 : 3;
    const auto rows = juce::jmin ((int)(remaining / cellHeightPx), rowsForAllCells);
    numShownCells = juce::jlimit (0, numCells, rows * columns);

    const auto cellWidth = width / (float)columns;
    for (int i = 0; i < numShownCells; ++i)
    {
        const auto cellX = left + (float)(i % columns) * cellWidth;
        const auto cellY = gridTop + (float)(i / columns) * cellHeightPx;
        cellLabels[(size_t)i].clear();
        cellLabels[(size_t)i].add (cellNames[i], smallFont, { cellX, cellY, cellWidth, 10.0f }, juce::Justification::centredLeft);
        // A value that fills its cell keeps a gap before the next, so two numbers never read as one.
        const auto valueWidth = i % columns == columns - 1 ? cellWidth : juce::jmax (0.0f, cellWidth - cellGapPx);
        cellValues[(size_t)i].setLayout (cellFont, { cellX, cellY + 10.0f, valueWidth, 13.0f }, juce::Justification::centredLeft, textSpan());
    }

    // With a few pixels to spare for smoothed edges and glyphs reaching past their boxes; text may run on to the
    // panel's edge, and in a panel lower than the read-out's font it rises above the content. The two areas do
    // not overlap, so marking them takes nothing from the heap.
    const auto textTop = juce::jmin (y, y + row - readoutFont.getHeight(), readoutUnitBox.getY()) - 4.0f;
    const auto textBottom = gridTop + (float)((numShownCells + columns - 1) / columns) * cellHeightPx;
    barsArea = juce::Rectangle<float>::leftTopRightBottom (x - 4.0f, textTop, x + sectionWidth + targetMarkerOverhangPx + 4.0f, y + h + 4.0f).getSmallestIntegerContainer();
    const auto textLeft = showBars ? juce::jmax (left - 4.0f, (float)barsArea.getRight()) : left - 4.0f;
    textArea = juce::Rectangle<float>::leftTopRightBottom (textLeft, textTop, (float)getWidth(), textBottom + 4.0f).getSmallestIntegerContainer();
}

void LoudnessPanel::revealBar (juce::Graphics& g, float left, float lufs)
{
    // Lit segments are those whose top lies at or below the level's height.
    const auto litTop = litSegmentTop (barBottom, juce::jmax (loudnessToY (lufs), barsTop), layoutKey.scale);
    if (litTop >= barBottom)
        return;
    litBars.fillRect (g, { left, litTop, barWidth, barBottom - litTop }, 1.0f);
}

void LoudnessPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const LayoutKey key { content, displayScaleOf (g),
        juce::jlimit (0, numPalettes - 1, context->palette), (int)getOption (loudnessOptions::readout), (int)getOption (loudnessOptions::target) };
    if (! (key == layoutKey))
        updateLayout (key);
    const auto& palette = theme::getPalette (key.palette);

    if (showBars)
    {
        g.setColour (theme::textSecondary.withAlpha (0.35f));
        scaleText.draw (g);
        g.setColour (juce::Colours::white.withAlpha (0.04f));
        for (const auto& background : barBackgrounds)
            g.fillPath (background);
        revealBar (g, barsLeft, momentary);
        revealBar (g, barsLeft + barWidth + barGapPx, shortTerm);
        g.setColour (theme::textSecondary.withAlpha (0.5f));
        barLetters.draw (g);

        if (std::isfinite (momentaryMax))
        {
            g.setColour (theme::textPrimary.withAlpha (0.6f));
            g.fillRect (juce::Rectangle<float> (barsLeft, loudnessToY (momentaryMax) - 0.5f, barWidth, 1.5f));
        }
        if (hasTarget)
        {
            g.setColour (palette.highlight);
            g.fillRect (juce::Rectangle<float> (barsLeft - targetMarkerOverhangPx, loudnessToY (targetLufs) - 0.75f,
                sectionWidth - scaleWidth + 2.0f * targetMarkerOverhangPx, 1.5f));
        }
    }

    using Choice = loudnessOptions::Readout;
    const auto readout = (Choice)layoutKey.readout;
    const auto value = readout == Choice::momentary ? momentary : (readout == Choice::integrated ? integrated : shortTerm);
    paintReadout (g, value);
    if (showTargetLine)
        paintTargetLine (g, value, palette);
    paintStatistics (g);
}

void LoudnessPanel::placeUnit()
{
    // The unit follows the figure; it goes first when the two do not fit, and with a figure drawn smaller.
    const auto box = readoutUnitBox.translated (readoutText.getWidth(), 0.0f);
    unitText.setLayout (unitFont, box, juce::Justification::centredLeft);
    showUnit = readoutText.isWhole() && textFits (units[layoutKey.readout], unitFont, box, juce::Justification::centredLeft, textSpan());
}

void LoudnessPanel::paintReadout (juce::Graphics& g, float value)
{
    if (readoutText.show (writeDb (chars, value, 1)))
        placeUnit();
    g.setColour (std::isfinite (value) ? theme::getPalette (layoutKey.palette).highlight : theme::textSecondary.withAlpha (0.45f));
    readoutText.draw (g);
    if (! showUnit)
        return;
    g.setColour (theme::textSecondary.withAlpha (0.6f));
    unitText.draw (g);
}

void LoudnessPanel::paintTargetLine (juce::Graphics& g, float value, const theme::Palette& palette)
{
    const auto target = (int)targetLufs;
    if (! std::isfinite (value))
    {
        std::snprintf (chars.data(), chars.size(), "%d", target);
        targetText.show ({ chars.data(), "LUFS", "target" });
        g.setColour (theme::textSecondary.withAlpha (0.9f));
        targetText.draw (g);
        return;
    }

    const auto difference = value - targetLufs;
    std::snprintf (chars.data(), chars.size(), "%s%.1f", difference >= 0.0f ? "+" : "", (double)difference);
    ReadoutChars versus {};
    std::snprintf (versus.data(), versus.size(), "vs %d", target);
    targetText.show ({ chars.data(), "LU", "", versus.data() });
    const auto colour = std::abs (difference) <= 1.0f ? palette.accent3 : (difference > 1.0f ? palette.ramp[4] : palette.accent2);
    g.setColour (colour.withAlpha (0.9f));
    targetText.draw (g);
}

void LoudnessPanel::paintStatistics (juce::Graphics& g)
{
    if (numShownCells == 0)
        return;

    const auto bothFinite = std::isfinite (truePeakDb) && std::isfinite (integrated);
    const float values[numCells] = { momentary, shortTerm, integrated, std::isfinite (integrated) ? range : noLevel,
        truePeakDb, bothFinite ? truePeakDb - integrated : noLevel };
    for (int i = 0; i < numShownCells; ++i)
    {
        auto colour = theme::textPrimary;
        if (i == 4 && truePeakDb > 0.0f)
            colour = theme::warningRed;
        else if (i == 4 && truePeakDb > truePeakWarningDb)
            colour = theme::valueText;
        auto& cell = cellValues[(size_t)i];
        cell.show (writeDb (chars, values[i], 1));
        // A label over no value would name nothing.
        if (cell.isLeftOut())
            continue;
        g.setColour (theme::textSecondary.withAlpha (0.45f));
        cellLabels[(size_t)i].draw (g);
        g.setColour (colour.withAlpha (0.9f));
        cell.draw (g);
    }
}
} // namespace velmora
