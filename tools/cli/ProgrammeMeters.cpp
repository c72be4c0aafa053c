#include "ProgrammeMeters.h"

#include "dsp/NonFinite.h"
#include "dsp/SurroundLoudnessMeter.h"
#include "dsp/TruePeakMeter.h"

#include <limits>
#include <vector>

namespace velmora::cli
{
namespace
{
    class PluginMeters : public ProgrammeMeters
    {
    public:
        void run (Programme& programme, int blockSize, const std::function<bool (juce::int64)>& afterBlock) override
        {
            runThroughProcessor (*processor, programme, blockSize, afterBlock);
        }

        const LoudnessMeter& loudness() const override { return processor->getLoudness(); }
        float truePeakMax() const override { return processor->getTruePeakMax(); }
        juce::uint64 nonFiniteSamples() const override { return processor->getNonFiniteSamples(); }

    private:
        std::unique_ptr<Processor> processor = std::make_unique<Processor>();
    };

    class SurroundMeters : public ProgrammeMeters
    {
    public:
        void run (Programme& programme, int blockSize, const std::function<bool (juce::int64)>& afterBlock) override
        {
            const auto numChannels = programme.numChannels;
            meter->prepare (programme.sampleRate, programme.layout.loudnessWeights());
            // The true-peak meter takes channels in pairs; an odd last channel runs alone.
            truePeaks.assign ((size_t)(numChannels + 1) / 2, TruePeakMeter());
            juce::AudioBuffer<float> buffer (numChannels, blockSize);
            std::vector<const float*> channels ((size_t)numChannels);
            juce::int64 done = 0;
            for (;;)
            {
                const auto n = programme.read (buffer, blockSize);
                if (n <= 0)
                    break;
                // As in the plug-in, a NaN or an infinity would stay in the recursive filters: measured as silence.
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    auto* samples = buffer.getWritePointer (ch);
                    if (const auto bad = countNonFinite (samples, n); bad > 0)
                    {
                        nonFinite += (juce::uint64)bad;
                        copyFinite (samples, samples, n);
                    }
                    channels[(size_t)ch] = samples;
                }
                meter->process (channels.data(), n);
                for (size_t p = 0; p < truePeaks.size(); ++p)
                {
                    const auto* right = 2 * (int)p + 1 < numChannels ? channels[2 * p + 1] : nullptr;
                    const auto peak = truePeaks[p].process (channels[2 * p], right, n);
                    // Far above full scale the interpolation can leave the float range: an overload, not no value.
                    peakMax = std::max (peakMax, peak <= std::numeric_limits<float>::max() ? peak : std::numeric_limits<float>::max());
                }
                done += n;
                if (afterBlock && ! afterBlock (done))
                    break;
            }
        }

        const LoudnessMeter& loudness() const override { return meter->meter; }
        float truePeakMax() const override { return peakMax; }
        juce::uint64 nonFiniteSamples() const override { return nonFinite; }

    private:
        std::unique_ptr<SurroundLoudnessMeter> meter = std::make_unique<SurroundLoudnessMeter>();
        std::vector<TruePeakMeter> truePeaks;
        float peakMax = 0.0f;
        juce::uint64 nonFinite = 0;
    };
} // namespace

std::unique_ptr<ProgrammeMeters> ProgrammeMeters::forProgramme (const Programme& programme)
{
    if (programme.numChannels > 2)
        return std::make_unique<SurroundMeters>();
    return std::make_unique<PluginMeters>();
}
} // namespace velmora::cli
