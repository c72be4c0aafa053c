#include "processor/Processor.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    constexpr int hostBlock = 512;
    constexpr double badAtSeconds = 1.0;
    constexpr float spike = 0.9f; // the block's real peak, a few samples from the bad one

    struct Readings
    {
        float truePeakMax, momentaryLufs, shortTermLufs;
        double integratedLufs;
        juce::uint64 nonFinite;
    };

    /** A -12 dBFS tone with a spike and one bad sample in the same host block, played in blocks of blockSize. */
    Readings play (int channels, int offsetInBlock, float bad, int blockSize)
    {
        auto programme = sine (1000.0, -12.0, 4.5, channels);
        fadeIn (programme, 0.01);
        const auto blockStart = (int)(badAtSeconds * testRate) / hostBlock * hostBlock;
        const auto spikeAt = blockStart + (offsetInBlock < hostBlock / 2 ? hostBlock / 2 + 3 : 3);
        for (int ch = 0; ch < channels; ++ch)
            programme.setSample (ch, spikeAt, spike);
        programme.setSample (0, blockStart + offsetInBlock, bad);

        Processor processor;
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.prepareToPlay (testRate, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < programme.getNumSamples(); start += blockSize)
        {
            const auto n = std::min (blockSize, programme.getNumSamples() - start);
            juce::AudioBuffer<float> block (channels, n);
            for (int ch = 0; ch < channels; ++ch)
                block.copyFrom (ch, 0, programme, ch, start, n);
            processor.processBlock (block, midi);
        }
        return { processor.getTruePeakMax(), processor.getLoudness().momentaryLufs.load(), processor.getLoudness().shortTermLufs.load(),
            integratedLoudness (processor.getLoudness()), processor.getNonFiniteSamples() };
    }
} // namespace

TEST (NonFiniteInput, IsMeasuredAsSilenceAndNeverStopsTheMeters)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    // Bad value, whether the meters should read it as silence
    struct Value
    {
        const char* name;
        float sample;
        bool isSilence;
    };
    const Value values[] = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), true },
        { "+inf", inf, true },
        { "-inf", -inf, true },
        { "huge finite: a real overload", 1.0e30f, false },
    };
    // Position in the host block: the first sample, the middle, the last vector group, the last sample.
    const int offsets[] = { 0, hostBlock / 2, hostBlock - 6, hostBlock - 1 };

    for (const auto channels : { 1, 2 })
        for (const auto& value : values)
            for (const auto offset : offsets)
            {
                SCOPED_TRACE (juce::String (channels) + " channel(s), " + value.name + " at " + juce::String (offset));
                const auto clean = play (channels, offset, 0.0f, hostBlock);
                const auto bad = play (channels, offset, value.sample, hostBlock);

                EXPECT_EQ (bad.nonFinite, value.isSilence ? 1u : 0u);
                // Readings recover once the bad sample has left the 3 s window.
                EXPECT_NEAR (bad.momentaryLufs, clean.momentaryLufs, 1.0e-3);
                EXPECT_NEAR (bad.shortTermLufs, clean.shortTermLufs, 1.0e-3);
                if (value.isSilence)
                {
                    EXPECT_EQ (bad.truePeakMax, clean.truePeakMax) << "the spike in the same block is not lost";
                    EXPECT_EQ (bad.integratedLufs, clean.integratedLufs);
                }
                else
                {
                    EXPECT_GE (bad.truePeakMax, 0.99f * value.sample);
                }

                for (const auto blockSize : { 7, 4096 })
                {
                    SCOPED_TRACE (blockSize);
                    const auto other = play (channels, offset, value.sample, blockSize);
                    EXPECT_EQ (other.truePeakMax, bad.truePeakMax);
                    EXPECT_EQ (other.integratedLufs, bad.integratedLufs);
                    EXPECT_EQ (other.nonFinite, bad.nonFinite);
                }
            }
}

TEST (NonFiniteInput, ShowsTheLargestFloatAsAnOverloadNotAsNoValue)
{
    // Interpolating between full-range floats overflows; the maximum must stay a finite, huge reading.
    const auto reading = play (2, 10, std::numeric_limits<float>::max(), hostBlock);
    EXPECT_TRUE (std::isfinite (reading.truePeakMax));
    EXPECT_GE (reading.truePeakMax, 1.0e38f);
    EXPECT_TRUE (std::isfinite (reading.momentaryLufs));
}

TEST (NonFiniteInput, CountRestartsWithALoudnessReset)
{
    Processor processor;
    processor.prepareToPlay (testRate, hostBlock);
    auto block = sine (1000.0, -12.0, 0.01);
    block.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    block.setSample (1, 3, std::numeric_limits<float>::infinity());
    juce::MidiBuffer midi;
    auto copy = block;
    processor.processBlock (copy, midi);
    EXPECT_EQ (processor.getNonFiniteSamples(), 2u);

    processor.requestLoudnessReset();
    copy = block;
    processor.processBlock (copy, midi);
    EXPECT_EQ (processor.getNonFiniteSamples(), 2u) << "the reset clears the count before this block's samples";

    processor.requestLoudnessReset();
    auto quiet = silence (0.01);
    processor.processBlock (quiet, midi);
    EXPECT_EQ (processor.getNonFiniteSamples(), 0u);
}
} // namespace velmora
