#include "dsp/TruePeakMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    /** The meter's definition run sample by sample: a 13-sample delay line, four phases, float accumulation in tap
        order. The meter must match it bit for bit whatever its blocks and vector width. */
    float definitionPeak (const TruePeakMeter& meter, const juce::AudioBuffer<float>& signal)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < signal.getNumChannels(); ++ch)
        {
            std::vector<float> line (TruePeakMeter::numTaps, 0.0f); // line[0] newest
            for (int n = 0; n < signal.getNumSamples(); ++n)
            {
                line.insert (line.begin(), signal.getSample (ch, n));
                line.pop_back();
                for (int p = 0; p < TruePeakMeter::numPhases; ++p)
                {
                    float y = 0.0f;
                    for (int k = 0; k < TruePeakMeter::numTaps; ++k)
                        y += meter.taps[(size_t)p][(size_t)k] * line[(size_t)k];
                    peak = std::max (peak, std::abs (y));
                }
            }
        }
        return peak;
    }
} // namespace

TEST (TruePeakMeter, ReadsSilenceAsZero)
{
    TruePeakMeter meter;
    EXPECT_EQ (feed (meter, silence (0.1)), 0.0f);
    EXPECT_EQ (meter.process (nullptr, nullptr, 0), 0.0f);
}

TEST (TruePeakMeter, FindsThePeakBetweenSamples)
{
    // Case: sine at fs/4 with a phase, expected linear peak
    struct Case
    {
        const char* name;
        double phaseDegrees, expected, tolerance;
    };
    constexpr Case cases[] = {
        { "samples on the peaks: phase 0 reproduces them", 0.0, 1.0, 1e-6 },
        { "45 degrees off: samples at 0.7071, the half-sample phase finds the crest", 45.0, 1.012, 0.002 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TruePeakMeter meter;
        EXPECT_NEAR (feed (meter, sine (12000.0, 0.0, 0.1, 2, testRate, c.phaseDegrees)), c.expected, c.tolerance);
    }
}

TEST (TruePeakMeter, LagsItsInputBySixSamples)
{
    float impulse[7] { 1.0f };
    TruePeakMeter meter;
    EXPECT_NEAR (meter.process (impulse, nullptr, 1), 0.0027f, 0.0002f) << "only the newest tap meets the impulse";
    meter.clear();
    EXPECT_FLOAT_EQ (meter.process (impulse, nullptr, 7), 1.0f) << "six samples later phase 0 reaches it";
}

TEST (TruePeakMeter, PhasesSumToUnityGain)
{
    TruePeakMeter meter;
    for (int p = 0; p < TruePeakMeter::numPhases; ++p)
    {
        double sum = 0.0;
        for (auto t : meter.taps[(size_t)p])
            sum += t;
        EXPECT_NEAR (sum, 1.0, p == 0 ? 1e-7 : 0.0007) << "phase " << p;
    }
    // Once the delay line is full (the step into the constant rings like any band-limited step) the output is the
    // constant scaled by each phase's sum.
    std::vector<float> constant (64, 0.5f);
    meter.process (constant.data(), nullptr, TruePeakMeter::numTaps);
    EXPECT_NEAR (meter.process (constant.data(), nullptr, 64), 0.5f, 0.5f * 0.0007f);
}

TEST (TruePeakMeter, MonoMeasuresChannelZeroAndLeavesTheSecondLineAlone)
{
    TruePeakMeter meter;
    const auto tone = sine (1000.0, -6.0, 0.05, 1);
    feed (meter, tone);
    for (auto v : meter.history[1])
        EXPECT_EQ (v, 0.0f);
    EXPECT_NE (meter.history[0][(size_t)meter.position], 0.0f);
}

TEST (TruePeakMeter, MatchesItsSampleBySampleDefinitionForAnyBlockSize)
{
    const auto signal = join (noise (11, 0.0, 0.05), sine (9000.0, -1.0, 0.03, 2, testRate, 30.0));
    TruePeakMeter reference;
    const auto expected = definitionPeak (reference, signal);
    for (int blockSize : { 1, 3, 7, 12, 13, 16, 100, 512, 4096 })
    {
        SCOPED_TRACE (blockSize);
        TruePeakMeter meter;
        EXPECT_EQ (feed (meter, signal, blockSize), expected);
        // The delay line carries over between blocks: the next block sees the same history either way.
        TruePeakMeter whole;
        feed (whole, signal, signal.getNumSamples());
        EXPECT_EQ (meter.history, whole.history);
        EXPECT_EQ (meter.position, whole.position);
    }
}

TEST (TruePeakMeter, ClearForgetsTheSignalButKeepsTheTaps)
{
    TruePeakMeter meter;
    const auto taps = meter.taps;
    feed (meter, noise (5, -3.0, 0.01));
    meter.clear();
    EXPECT_EQ (meter.position, 0);
    for (const auto& line : meter.history)
        for (auto v : line)
            EXPECT_EQ (v, 0.0f);
    EXPECT_EQ (meter.taps, taps);
}
} // namespace velmora
