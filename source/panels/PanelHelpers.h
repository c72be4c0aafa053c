#pragma once

#include "dsp/Biquad.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
/** Height of one LED segment of a meter bar, in pixels. */
constexpr float ledSegmentPx = 3.0f;

/** Distance from one LED segment's top to the next, in pixels. */
constexpr float ledSegmentPitchPx = 4.0f;

/** Top of the highest lit LED segment of a bar whose segments stack up from bottom, lit when their top lies at or
    below limit; floored to the device pixel that holds the segment's top edge at the display scale. bottom when no
    segment is lit. */
float litSegmentTop (float bottom, float limit, float scale) noexcept;

/** Level in dB of a linear gain; negative infinity at or below 1e-9. */
float gainToDb (float gain) noexcept;

/** Level in dB of a power (mean square); negative infinity at or below 1e-14. */
float powerToDb (double power) noexcept;

/** Where x lies between low and high, clamped to 0..1; 0 for a value that is not finite. */
float normaliseToRange (float x, float low, float high) noexcept;

/** The text every read-out shows for a missing value: an em dash. */
const juce::String& noValueText();

/** x with the given number of decimals, or noValueText() when x is not finite or at -200 or below. */
juce::String formatDb (float x, int decimals);

/** Horizontal position of frequency f on a logarithmic axis spanning fMin..fMax across the area. */
float frequencyToX (float frequencyHz, juce::Rectangle<float> area, float fMinHz, float fMaxHz) noexcept;

/** The frequency a share along (0 to 1, clamped) of a logarithmic axis from fMinHz to fMaxHz stands for. */
double frequencyAlong (float along, double fMinHz, double fMaxHz) noexcept;

/** A second-order Butterworth low-pass at the cut-off frequency, with its state cleared. */
Biquad lowPassBiquad (double cutoffHz, double sampleRate) noexcept;

/** A second-order Butterworth high-pass at the cut-off frequency, with its state cleared. */
Biquad highPassBiquad (double cutoffHz, double sampleRate) noexcept;
} // namespace velmora
