#include "panels/HistoryPanel.h"

#include "dsp/LoudnessMeter.h"
#include "panels/PanelHelpers.h"
#include "processor/Processor.h"
#include "render/PixelLayer.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace velmora
{
namespace
{
    constexpr float noLevel = -std::numeric_limits<float>::infinity();
    constexpr float floorLufs = -48.0f; // the graph spans -48..0 LUFS
    constexpr int spanEntries[] = { 300, 600, 1800, 6000 }; // 100 ms blocks: 30 s, 1 min, 3 min, 10 min
    constexpr const char* spanCaptions[] = { "30 S", "1 MIN", "3 MIN", "10 MIN" };
    constexpr float gridLufs[] = { -12.0f, -24.0f, -36.0f };
    constexpr float glowWidthPx = 4.0f;
    constexpr float lineWidthPx = 1.7f;
    constexpr float dashPx = 4.0f;
    constexpr float dashThicknessPx = 1.2f;
    constexpr double momentTolerance = 1.0e-6; // of a block

    using historyOptions::Curves;

    /** The history entries a column shows, from first up to but not including end: the oldest of span entries at
        the left edge, the newest (written - 1) at the right, at least one a column. */
    struct Entries
    {
        int64_t first = 0, end = 0;
    };

    Entries entriesOf (int64_t column, int64_t numColumns, int64_t span, int64_t written) noexcept
    {
        const auto first = written - span + span * column / numColumns;
        return { first, juce::jmax (first + 1, written - span + span * (column + 1) / numColumns) };
    }

    /** The largest momentary and short-term loudness of the entries that the meter holds; -inf where none. */
    std::pair<float, float> maximaOf (const LoudnessMeter& meter, Entries entries, int64_t written) noexcept
    {
        auto momentaryMax = noLevel, shortTermMax = noLevel;
        for (auto j = juce::jmax (entries.first, written - (int64_t)LoudnessMeter::historyLength, (int64_t)0); j < entries.end && j < written; ++j)
        {
            const auto index = (size_t)(j % LoudnessMeter::historyLength);
            momentaryMax = juce::jmax (momentaryMax, meter.momentaryHistory[index]);
            shortTermMax = juce::jmax (shortTermMax, meter.shortTermHistory[index]);
        }
        return { momentaryMax, shortTermMax };
    }

    /** The curves' columns across a content width: one per pixel, and at least 2. */
    int columnsFor (juce::Rectangle<float> content) noexcept
    {
        return (int)content.getWidth() < 3 ? 2 : (int)content.getWidth();
    }
} // namespace

bool HistoryPanel::LayoutKey::operator== (const LayoutKey& other) const noexcept
{
    return content == other.content && scale == other.scale && palette == other.palette && span == other.span;
}

HistoryPanel::HistoryPanel (PanelContext& contextToUse, juce::ValueTree panelNode)
    : Panel (contextToUse, std::move (panelNode))
    , integrated (noLevel)
    , gridFont (theme::numberFont (8.5f))
    , integratedFont (theme::numberFont (9.5f))
{
}

void HistoryPanel::timerTick (float)
{
    if (context->processor == nullptr)
        return;
    // The graph moves only when the meter closes a 100 ms block (or resets).
    const auto& meter = context->processor->getLoudness();
    const auto newIntegrated = (float)integratedLoudness (meter);
    changed = newIntegrated != integrated || meter.historyWritten != entriesAtLastTick;
    integrated = newIntegrated;
    entriesAtLastTick = meter.historyWritten;
}

float HistoryPanel::loudnessToY (float lufs) const noexcept
{
    const auto& content = layoutKey.content;
    return content.getBottom() - normaliseToRange (lufs, floorLufs, 0.0f) * content.getHeight();
}

void HistoryPanel::updateLayout (const LayoutKey& key)
{
    layoutKey = key;
    const auto& palette = theme::getPalette (key.palette);
    const auto content = key.content;
    const auto x = content.getX(), w = content.getWidth(), b = content.getBottom();

    gridText.clear();
    for (const auto lufs : gridLufs)
        gridText.addNumber (juce::String ((int)lufs), gridFont, { x + w - 24.0f, loudnessToY (lufs) - 11.0f, 22.0f, 10.0f }, juce::Justification::right, textSpan());
    captionText.clear();
    // The span holds a number: whole, smaller or not at all, as a read-out ("1" alone would misread "1 MIN").
    captionText.addNumber (spanCaptions[key.span], gridFont, { x + 4.0f, b - 12.0f, 60.0f, 11.0f }, juce::Justification::left, textSpan());
    // At height 0: each frame moves it to the value.
    integratedText.setLayout (integratedFont, { x + 4.0f, -13.0f, 70.0f, 11.0f }, juce::Justification::left, textSpan());

    // The dashes of the integrated line, at height 0; each frame moves them to the value.
    dashes.clear();
    for (auto dashX = x; dashX < x + w; dashX += 2.0f * dashPx)
        dashes.addRectangle (dashX, -dashThicknessPx / 2.0f, juce::jmin (dashPx, x + w - dashX), dashThicknessPx);

    columns = columnsFor (content);
    momentaryArea.clear();
    momentaryArea.preallocateSpace ((columns + 3) * 3 + 1);
    glow.reserve (columns);
    line.reserve (columns);

    juce::ColourGradient gradient (theme::rampColourAt (palette, 0.95f).withAlpha (0.75f), 0.0f, content.getY(),
        theme::rampColourAt (palette, 0.25f).withAlpha (0.15f), 0.0f, b, false);
    gradient.addColour (0.45, theme::rampColourAt (palette, 0.6f).withAlpha (0.5f));
    areaFill = juce::FillType (gradient);
}

int64_t HistoryPanel::spanOfOption() const
{
    return spanEntries[(size_t)getOption (historyOptions::timeSpan)];
}

double HistoryPanel::entrySeconds() const
{
    const auto& meter = context->processor->getLoudness();
    return meter.blockSize / meter.sampleRate;
}

double HistoryPanel::secondsSinceNewestEntry() const
{
    const auto& meter = context->processor->getLoudness();
    return meter.samplesInBlock / meter.sampleRate;
}

double HistoryPanel::timeAt (juce::Point<float> position) const
{
    if (context->processor == nullptr)
        return std::numeric_limits<double>::quiet_NaN();
    const auto content = contentBounds();
    const auto n = columnsFor (content);
    const auto column = juce::jlimit (0, n - 1, (int)std::floor (position.x - content.getX()));
    // An entry stands for the moment its block ended (its loudness is of the window ending there); a column for
    // that of its newest entry.
    const auto written = (int64_t)context->processor->getLoudness().historyWritten;
    return secondsSinceNewestEntry() + (double)(written - entriesOf (column, n, spanOfOption(), written).end) * entrySeconds();
}

juce::Rectangle<float> HistoryPanel::timeMark (double secondsAgo) const
{
    if (context->processor == nullptr)
        return {};
    const auto content = contentBounds();
    const auto n = (int64_t)columnsFor (content);
    const auto written = (int64_t)context->processor->getLoudness().historyWritten;
    const auto span = spanOfOption();
    // The entry whose block holds the moment, counted from the oldest the span shows.
    // A moment at a block's end belongs to that block, whatever the rounding of the seconds.
    auto entry = written - 1 - (int64_t)std::floor ((secondsAgo - secondsSinceNewestEntry()) / entrySeconds() + momentTolerance);
    // A moment since the newest block ended lies at the right edge, as the present does.
    if (secondsAgo >= 0.0 && entry >= written)
        entry = written - 1;
    const auto k = entry - (written - span);
    if (k < 0 || k >= span)
        return {};
    // The last column that shows the entry: columns start at span x i / n entries from the oldest.
    const auto column = juce::jlimit ((int64_t)0, n - 1, ((k + 1) * n + span - 1) / span - 1);
    return { content.getX() + (float)column, content.getY(), 1.0f, content.getHeight() };
}

bool HistoryPanel::readAt (juce::Point<float> position, CursorReadout& readout) const
{
    if (context->processor == nullptr)
        return false;
    const auto content = contentBounds();
    const auto n = columnsFor (content);
    const auto column = juce::jlimit (0, n - 1, (int)std::floor (position.x - content.getX()));
    const auto& meter = context->processor->getLoudness();
    const auto written = (int64_t)meter.historyWritten;
    const auto [momentaryMax, shortTermMax] = maximaOf (meter, entriesOf (column, n, spanOfOption(), written), written);

    readout.marks[0] = { content.getX() + (float)column, content.getY(), 1.0f, content.getHeight() };
    writeSecondsAgo (readout, timeAt (position), 1);
    const auto curves = getOption (historyOptions::curves);
    if (curves != Curves::shortTerm)
        writeLevel (readout, "M", momentaryMax, "LUFS");
    if (curves != Curves::momentary)
        writeLevel (readout, "S", shortTermMax, "LUFS");
    return true;
}

void HistoryPanel::buildCurves (int numEntries, bool withArea, bool withLine)
{
    const auto& content = layoutKey.content;
    const auto x = content.getX(), b = content.getBottom();
    const auto& meter = context->processor->getLoudness();
    const auto written = (int64_t)meter.historyWritten;
    const auto n = (int64_t)columns;
    const auto span = (int64_t)numEntries;

    momentaryArea.clear();
    momentaryArea.startNewSubPath (x, b);
    glow.clear (glowWidthPx);
    line.clear (lineWidthPx);

    for (int64_t i = 0; i < n; ++i)
    {
        const auto [momentaryMax, shortTermMax] = maximaOf (meter, entriesOf (i, n, span, written), written);

        const auto columnX = x + (float)i;
        if (withArea)
            momentaryArea.lineTo (columnX, loudnessToY (momentaryMax));
        if (withLine)
        {
            if (std::isfinite (shortTermMax) && shortTermMax > floorLufs)
            {
                glow.lineTo (columnX, loudnessToY (shortTermMax));
                line.lineTo (columnX, loudnessToY (shortTermMax));
            }
            else
            {
                glow.breakLine();
                line.breakLine();
            }
        }
    }
    momentaryArea.lineTo (x + content.getWidth(), b);
    momentaryArea.closeSubPath();
}

void HistoryPanel::paintContent (juce::Graphics& g, juce::Rectangle<float> content)
{
    const LayoutKey key { content, displayScaleOf (g),
        juce::jlimit (0, numPalettes - 1, context->palette), (int)getOption (historyOptions::timeSpan) };
    if (! (key == layoutKey))
        updateLayout (key);
    const auto& palette = theme::getPalette (key.palette);
    const auto x = content.getX(), w = content.getWidth();

    g.setColour (juce::Colours::white.withAlpha (0.04f));
    for (const auto lufs : gridLufs)
        g.fillRect (juce::Rectangle<float> (x, (float)(int)loudnessToY (lufs), w, 1.0f));
    g.setColour (theme::textSecondary.withAlpha (0.3f));
    gridText.draw (g);

    if (context->processor != nullptr)
    {
        const auto curves = getOption (historyOptions::curves);
        const auto withArea = curves != Curves::shortTerm, withLine = curves != Curves::momentary;
        buildCurves (spanEntries[key.span], withArea, withLine);
        if (withArea)
        {
            g.setFillType (areaFill);
            g.fillPath (momentaryArea);
        }
        if (withLine)
        {
            g.setColour (palette.highlight.withAlpha (0.25f));
            g.fillPath (glow.getPath());
            g.setColour (palette.highlight);
            g.fillPath (line.getPath());
        }
    }

    if (std::isfinite (integrated))
    {
        const auto y = loudnessToY (integrated);
        g.setColour (palette.accent3.withAlpha (0.85f));
        g.fillPath (dashes, juce::AffineTransform::translation (0.0f, y));
        g.setColour (palette.accent3);
        integratedText.show ({ writeDb (valueChars, integrated, 1), "", "I" });
        integratedText.draw (g, juce::AffineTransform::translation (0.0f, y));
    }

    g.setColour (theme::textSecondary.withAlpha (0.35f));
    captionText.draw (g);
}
} // namespace velmora
