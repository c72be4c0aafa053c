#pragma once

#include "dsp/LoudnessMeter.h"

#include <array>
#include <vector>

namespace velmora
{
/**
    BS.1770 loudness of up to eight channels, each with its weight, for files measured outside the plug-in: the
    plug-in's K-weighting on every weighted channel, and the plug-in meter's blocks, maxima, gating histograms and
    history in `meter`, which integratedLoudness and loudnessRange read as they read the plug-in's.
*/
class SurroundLoudnessMeter
{
public:
    static constexpr int maxChannels = 8;

    /** Designs the filters for the rate and resets every reading. weights[c] is channel c's weight (1.0 for the
        front channels, 1.41 for the surround ones); 0 leaves a channel out, as BS.1770 leaves out the LFE. At
        most maxChannels weights are used. */
    void prepare (double sampleRate, const std::vector<double>& weights);

    /** Measures numSamples of each channel; channels[c] may be null for a channel of weight 0. Consumes a
        pending meter.resetRequested first. */
    void process (const float* const* channels, int numSamples) noexcept;

    /** Clears everything measured. */
    void reset() noexcept;

    LoudnessMeter meter;

private:
    // Channels of equal weight run in pairs through the plug-in's two-channel filter; a lone one runs alone.
    struct Group
    {
        std::array<Biquad, 4> filters {};
        int first = 0, second = -1;
        double weight = 1.0;
    };
    std::array<Group, maxChannels> groups {};
    int numGroups = 0;
};
} // namespace velmora
