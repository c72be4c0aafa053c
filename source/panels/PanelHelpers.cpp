#include "panels/PanelHelpers.h"

#include "panels/PanelText.h"

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
    constexpr float minimumGain = 1.0e-9f; // -180 dB
    constexpr double minimumPower = 1.0e-14; // -140 dB
    constexpr double butterworthQDivisor = 1.4142; // 2 Q with Q = 1 / sqrt (2)

    struct Shared
    {
        double cosW, alpha, a0;
    };

    Shared sharedTerms (double cutoffHz, double sampleRate) noexcept
    {
        const auto w = juce::MathConstants<double>::twoPi * cutoffHz / sampleRate;
        const auto alpha = std::sin (w) / butterworthQDivisor;
        return { std::cos (w), alpha, 1.0 + alpha };
    }
} // namespace

float gainToDb (float gain) noexcept
{
    return gain > minimumGain ? 20.0f * std::log10 (gain) : -std::numeric_limits<float>::infinity();
}

float litSegmentTop (float bottom, float limit, float scale) noexcept
{
    const auto firstTop = bottom - ledSegmentPx;
    if (firstTop < limit)
        return bottom;
    const auto segmentTop = firstTop - std::floor ((firstTop - limit) / ledSegmentPitchPx) * ledSegmentPitchPx;
    // From the device pixel that holds the segment's top edge, so its smoothed edge shows as painted.
    return std::floor (segmentTop * scale) / scale;
}

float powerToDb (double power) noexcept
{
    return power > minimumPower ? (float)(10.0 * std::log10 (power)) : -std::numeric_limits<float>::infinity();
}

float normaliseToRange (float x, float low, float high) noexcept
{
    if (! std::isfinite (x))
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, (x - low) / (high - low));
}

const juce::String& noValueText()
{
    static const juce::String text = juce::String::fromUTF8 (noValueUtf8);
    return text;
}

juce::String formatDb (float x, int decimals)
{
    if (std::isfinite (x) && x > lowestShownDb)
        return juce::String (x, decimals);
    return noValueText();
}

float frequencyToX (float frequencyHz, juce::Rectangle<float> area, float fMinHz, float fMaxHz) noexcept
{
    return area.getX() + area.getWidth() * std::log (frequencyHz / fMinHz) / std::log (fMaxHz / fMinHz);
}

double frequencyAlong (float along, double fMinHz, double fMaxHz) noexcept
{
    return fMinHz * std::pow (fMaxHz / fMinHz, (double)juce::jlimit (0.0f, 1.0f, along));
}

Biquad lowPassBiquad (double cutoffHz, double sampleRate) noexcept
{
    const auto s = sharedTerms (cutoffHz, sampleRate);
    Biquad q;
    q.b0 = q.b2 = (1.0 - s.cosW) / 2.0 / s.a0;
    q.b1 = (1.0 - s.cosW) / s.a0;
    q.a1 = -2.0 * s.cosW / s.a0;
    q.a2 = (1.0 - s.alpha) / s.a0;
    return q;
}

Biquad highPassBiquad (double cutoffHz, double sampleRate) noexcept
{
    const auto s = sharedTerms (cutoffHz, sampleRate);
    Biquad q;
    q.b0 = q.b2 = (1.0 + s.cosW) / 2.0 / s.a0;
    q.b1 = -(1.0 + s.cosW) / s.a0;
    q.a1 = -2.0 * s.cosW / s.a0;
    q.a2 = (1.0 - s.alpha) / s.a0;
    return q;
}
} // namespace velmora
