#include "dsp/SurroundLoudnessMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    /** Feeds every channel of the buffer to the surround meter in host-sized blocks. */
    void feed (SurroundLoudnessMeter& meter, const juce::AudioBuffer<float>& buffer, int blockSize = 512)
    {
        std::vector<const float*> channels ((size_t)buffer.getNumChannels());
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                channels[(size_t)ch] = buffer.getReadPointer (ch, start);
            meter.process (channels.data(), std::min (blockSize, buffer.getNumSamples() - start));
        }
    }

    /** One 1 kHz sine per channel at the peak levels given in dBFS. */
    juce::AudioBuffer<float> channelTones (const std::vector<double>& peakDbfs, double seconds)
    {
        juce::AudioBuffer<float> out ((int)peakDbfs.size(), samplesFor (seconds, testRate));
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            out.copyFrom (ch, 0, sine (1000.0, peakDbfs[(size_t)ch], seconds, 1), 0, 0, out.getNumSamples());
        return out;
    }
} // namespace

TEST (SurroundLoudnessMeter, MeasuresMonoAndAPairAsThePluginsMeterDoes)
{
    // The same filters and the same block logic: only the order of the energy sums differs.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto programme = join (noise (5, -10.0, 4.2, channels), sine (300.0, -30.0, 1.3, channels));
        auto surround = std::make_unique<SurroundLoudnessMeter>();
        surround->prepare (testRate, std::vector<double> ((size_t)channels, 1.0));
        feed (*surround, programme, 333);
        auto plugin = std::make_unique<LoudnessMeter>();
        plugin->prepare (testRate);
        test::feed (*plugin, programme);

        const auto& m = surround->meter;
        ASSERT_EQ (m.historyWritten, plugin->historyWritten);
        for (uint32_t b = 3; b < m.historyWritten; ++b)
        {
            ASSERT_NEAR (m.momentaryHistory[b], plugin->momentaryHistory[b], 1e-4) << b;
        }
        EXPECT_NEAR (m.momentaryMaxLufs.load(), plugin->momentaryMaxLufs.load(), 1e-4);
        EXPECT_NEAR (m.shortTermMaxLufs.load(), plugin->shortTermMaxLufs.load(), 1e-4);
        EXPECT_NEAR (integratedLoudness (m), integratedLoudness (*plugin), 1e-4);
    }
}

TEST (SurroundLoudnessMeter, WeighsSurroundChannelsAndLeavesOutTheLfe)
{
    // EBU Tech 3341 case 6: L and R at -28 dBFS, C at -24, Ls and Rs at -30, read -23.0 LUFS with the surround
    // pair weighted 1.41 (-23.4 with every weight 1). A full-scale LFE in the 5.1 rows must change nothing.
    struct Case
    {
        const char* name;
        std::vector<double> peakDbfs, weights;
        double expectedLufs;
    };
    const Case cases[] = {
        { "5.0", { -28.0, -28.0, -24.0, -30.0, -30.0 }, { 1.0, 1.0, 1.0, 1.41, 1.41 }, -23.0 },
        { "5.1 with a full-scale LFE", { -28.0, -28.0, -24.0, 0.0, -30.0, -30.0 }, { 1.0, 1.0, 1.0, 0.0, 1.41, 1.41 }, -23.0 },
        { "5.0 weighted as front channels", { -28.0, -28.0, -24.0, -30.0, -30.0 }, { 1.0, 1.0, 1.0, 1.0, 1.0 }, -23.4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto meter = std::make_unique<SurroundLoudnessMeter>();
        meter->prepare (testRate, c.weights);
        feed (*meter, channelTones (c.peakDbfs, 20.0));
        EXPECT_NEAR (integratedLoudness (meter->meter), c.expectedLufs, 0.05);
        EXPECT_NEAR (meter->meter.momentaryMaxLufs.load(), c.expectedLufs, 0.05);
    }
}
} // namespace velmora
