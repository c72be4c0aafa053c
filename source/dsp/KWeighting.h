#pragma once

#include "dsp/Biquad.h"

#include <array>

namespace velmora
{
/** Designs BS.1770's K-weighting for the sample rate into filters: stage 1 (the high shelf) for the left and
    right channel, then stage 2 (the high pass) for the left and right channel. */
void designKWeighting (std::array<Biquad, 4>& filters, double sampleRate);

/** K-weights numSamples of one channel (right null) or a pair sharing the coefficients, and returns energy plus
    the sum of the squared outputs of every channel. */
double kWeightedEnergy (std::array<Biquad, 4>& filters, const float* left, const float* right, int numSamples, double energy) noexcept;
} // namespace velmora
