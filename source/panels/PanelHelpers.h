#pragma once

#include "dsp/Biquad.h"

#include <juce_graphics/juce_graphics.h>

namespace velmora
{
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

/** A second-order Butterworth low-pass at the cut-off frequency, with its state cleared. */
Biquad lowPassBiquad (double cutoffHz, double sampleRate) noexcept;

/** A second-order Butterworth high-pass at the cut-off frequency, with its state cleared. */
Biquad highPassBiquad (double cutoffHz, double sampleRate) noexcept;
} // namespace velmora
