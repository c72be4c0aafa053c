#include "panels/FrequencyGrid.h"

#include "panels/PanelText.h"
#include "theme/Fonts.h"
#include "theme/Palettes.h"

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr double gridFrequenciesHz[] = { 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };
    constexpr float majorLineAlpha = 0.07f;
    constexpr float minorLineAlpha = 0.035f;
    constexpr float labelFontPx = 9.5f;
    constexpr float labelOffsetPx = 3.0f;
    constexpr float labelWidthPx = 30.0f;
    constexpr float labelHeightPx = 11.0f;
    constexpr float labelBottomInsetPx = 12.0f; // labels along the bottom keep 1 px clear of the edge
    constexpr float labelGapPx = 2.0f; // between labels side by side
    constexpr float labelOverlapPx = 3.0f; // of label boxes stacked up the side: the digits' tops and feet stay clear

    bool isMajor (double frequencyHz) noexcept
    {
        return frequencyHz == 100.0 || frequencyHz == 1000.0 || frequencyHz == 10000.0;
    }

    /** Where f lies on the axis, 0 at fMinHz and 1 at fMaxHz. */
    float axisPosition (double frequencyHz, double fMinHz, double fMaxHz) noexcept
    {
        return (float)(std::log (frequencyHz / fMinHz) / std::log (fMaxHz / fMinHz));
    }
} // namespace

juce::Rectangle<float> frequencyGridLabelArea (juce::Rectangle<float> area, bool frequencyOnVerticalAxis) noexcept
{
    if (frequencyOnVerticalAxis)
        return { area.getX(), area.getY() - labelHeightPx, labelOffsetPx + labelWidthPx, area.getHeight() + labelHeightPx };
    return { area.getX(), area.getBottom() - labelBottomInsetPx, area.getWidth() + labelOffsetPx + labelWidthPx, labelHeightPx };
}

juce::String frequencyLabel (double frequencyHz)
{
    if (frequencyHz >= 1000.0)
        return juce::String ((int)(frequencyHz / 1000.0)) + "k";
    return juce::String ((int)frequencyHz);
}

void drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> area, double fMinHz, double fMaxHz, bool frequencyOnVerticalAxis)
{
    for (const auto f : gridFrequenciesHz)
    {
        if (! (f > fMinHz && f < fMaxHz))
            continue;

        g.setColour (juce::Colours::white.withAlpha (isMajor (f) ? majorLineAlpha : minorLineAlpha));
        const auto r = axisPosition (f, fMinHz, fMaxHz);
        if (frequencyOnVerticalAxis)
        {
            const auto y = (float)(int)(area.getBottom() - r * area.getHeight());
            g.fillRect (juce::Rectangle<float> (area.getX(), y, area.getWidth(), 1.0f));
        }
        else
        {
            const auto x = (float)(int)(area.getX() + r * area.getWidth());
            g.fillRect (juce::Rectangle<float> (x, area.getY(), 1.0f, area.getHeight()));
        }
    }
}

void drawFrequencyGridLabels (juce::Graphics& g, juce::Rectangle<float> area, double fMinHz, double fMaxHz,
    bool frequencyOnVerticalAxis, juce::Colour colour, juce::Range<float> limits)
{
    const auto font = theme::numberFont (labelFontPx);
    g.setColour (colour);
    // Where the last label drawn ends along the axis: one that would run into it is left out, so two labels never
    // read as one number.
    auto previousEnd = frequencyOnVerticalAxis ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    for (const auto f : gridFrequenciesHz)
    {
        if (! (f > fMinHz && f < fMaxHz) || ! isMajor (f))
            continue;

        const auto r = axisPosition (f, fMinHz, fMaxHz);
        const auto box = frequencyOnVerticalAxis
            ? juce::Rectangle<float> (area.getX() + labelOffsetPx, area.getBottom() - r * area.getHeight() - labelHeightPx, labelWidthPx, labelHeightPx)
            : juce::Rectangle<float> (area.getX() + r * area.getWidth() + labelOffsetPx, area.getBottom() - labelBottomInsetPx, labelWidthPx, labelHeightPx);
        const auto label = frequencyLabel (f).toStdString();
        const auto fitted = fitNumber ({ label.c_str() }, font, box, juce::Justification::left, limits);
        const auto labelFont = fitted.share == 1.0f ? font : font.withHeight (font.getHeight() * fitted.share);
        const auto clear = frequencyOnVerticalAxis ? box.getBottom() - labelOverlapPx <= previousEnd : box.getX() >= previousEnd + labelGapPx;
        if (fitted.text.isEmpty() || ! clear)
            continue;
        previousEnd = frequencyOnVerticalAxis ? box.getY() : box.getX() + labelFont.getStringWidthFloat (fitted.text);
        g.setFont (labelFont);
        g.drawText (fitted.text, box, juce::Justification::left, false);
    }
}
} // namespace velmora
