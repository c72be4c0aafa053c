#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace velmora
{
/** The lowest frequency of the spectrum and spectrogram axes, in Hz. */
constexpr float axisMinFrequencyHz = 20.0f;

/** The highest frequency of the spectrum and spectrogram axes at a high enough sample rate, in Hz. */
constexpr double axisTopFrequencyHz = 20000.0;

/** The highest frequency of the spectrum and spectrogram axes at the sample rate: the lower of half the rate and
    axisTopFrequencyHz. */
inline float axisMaxFrequency (double sampleRate) noexcept
{
    return (float)juce::jmin (sampleRate * 0.5, axisTopFrequencyHz);
}

/** The spectrum and spectrogram Slope choices, in dB per octave. */
constexpr std::array<float, 3> slopeByChoice { 4.5f, 3.0f, 0.0f };

/** Faint grid lines at 50, 100, 200, 500 Hz, 1, 2, 5 and 10 kHz on a logarithmic axis from fMinHz to fMaxHz
    across area; lines at or beyond the axis ends are left out, and 100 Hz, 1 kHz and 10 kHz are brighter. With
    frequencyOnVerticalAxis the lines run horizontally, low frequencies at the bottom. Message thread. */
void drawFrequencyGrid (juce::Graphics& g, juce::Rectangle<float> area, double fMinHz, double fMaxHz, bool frequencyOnVerticalAxis);

/** "100", "1k" and "10k" in colour beside the brighter lines of drawFrequencyGrid over the same area: along the
    bottom, or up the left side with frequencyOnVerticalAxis. A label that would reach past limits (a horizontal
    span, the panel's visible width) is drawn smaller or left out, never cut. Drawn apart from the lines, so that a
    panel can keep them in a cached picture while it draws the lines on every frame. Message thread. */
void drawFrequencyGridLabels (juce::Graphics& g, juce::Rectangle<float> area, double fMinHz, double fMaxHz,
    bool frequencyOnVerticalAxis, juce::Colour colour, juce::Range<float> limits);

/** Everything drawFrequencyGridLabels can draw over area, for the picture that keeps the labels. */
juce::Rectangle<float> frequencyGridLabelArea (juce::Rectangle<float> area, bool frequencyOnVerticalAxis) noexcept;

/** The label of a major grid frequency: "100", "1k", "10k". */
juce::String frequencyLabel (double frequencyHz);
} // namespace velmora
