#include "dsp/SurroundLoudnessMeter.h"

#include "dsp/KWeighting.h"

#include <algorithm>

namespace velmora
{
void SurroundLoudnessMeter::prepare (double sampleRate, const std::vector<double>& weights)
{
    meter.prepare (sampleRate);
    numGroups = 0;
    const auto count = std::min ((int)weights.size(), maxChannels);
    std::array<bool, maxChannels> grouped {};
    for (int c = 0; c < count; ++c)
    {
        if (grouped[(size_t)c] || ! (weights[(size_t)c] > 0.0))
            continue;
        auto& g = groups[(size_t)numGroups++];
        g.filters = meter.filters;
        g.first = c;
        g.second = -1;
        g.weight = weights[(size_t)c];
        grouped[(size_t)c] = true;
        for (int d = c + 1; d < count && g.second < 0; ++d)
            if (! grouped[(size_t)d] && weights[(size_t)d] == g.weight)
            {
                g.second = d;
                grouped[(size_t)d] = true;
            }
    }
}

void SurroundLoudnessMeter::reset() noexcept
{
    meter.reset();
    for (auto& g : groups)
        for (auto& f : g.filters)
            f.clear();
}

void SurroundLoudnessMeter::process (const float* const* channels, int numSamples) noexcept
{
    if (meter.resetRequested.exchange (false))
        reset();

    int done = 0;
    while (done < numSamples)
    {
        const auto n = std::min (numSamples - done, meter.samplesToSubBlockEnd());
        double energy = 0.0;
        for (int i = 0; i < numGroups; ++i)
        {
            auto& g = groups[(size_t)i];
            const auto* right = g.second >= 0 ? channels[g.second] + done : nullptr;
            energy += g.weight * kWeightedEnergy (g.filters, channels[g.first] + done, right, n, 0.0);
        }
        meter.addEnergy (energy, n);
        done += n;
    }
}
} // namespace velmora
