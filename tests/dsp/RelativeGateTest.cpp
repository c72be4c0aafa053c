#include "dsp/LoudnessMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    constexpr double lufsOffset = -0.691;

    double lufsToPower (double lufs)
    {
        return std::pow (10.0, (lufs - lufsOffset) / 10.0);
    }

    double powerToLufs (double power)
    {
        return 10.0 * std::log10 (power) + lufsOffset;
    }

    /** BS.1770 gating done exactly on a list of gating-block loudness values: the absolute gate, then the relative
        gate 10 LU under the mean of what passed it, each keeping only values strictly above. */
    double exactIntegrated (const std::vector<double>& blocksLufs)
    {
        const auto meanAbove = [&] (double gate, int& count)
        {
            double sum = 0.0;
            count = 0;
            for (auto l : blocksLufs)
                if (l > gate)
                {
                    sum += lufsToPower (l);
                    ++count;
                }
            return count > 0 ? powerToLufs (sum / count) : -INFINITY;
        };
        int count = 0;
        const auto ungated = meanAbove (-70.0, count);
        return count > 0 ? meanAbove (ungated - 10.0, count) : -INFINITY;
    }

    /** Block values as the meter records them: momentary loudness after every 100 ms block. */
    std::vector<double> momentaryBlocks (const LoudnessMeter& meter)
    {
        std::vector<double> blocks;
        for (uint32_t i = 0; i < meter.historyWritten && i < (uint32_t)LoudnessMeter::historyLength; ++i)
            blocks.push_back (meter.momentaryHistory[i]);
        return blocks;
    }

    /** A meter whose momentary histogram holds count blocks at each level, and the same blocks as a list. */
    struct SyntheticBlocks
    {
        explicit SyntheticBlocks (std::initializer_list<std::pair<double, int>> levels)
        {
            meter->prepare (testRate);
            for (const auto& [lufs, count] : levels)
                for (int i = 0; i < count; ++i)
                {
                    meter->momentaryHistogram.add ((float)lufs, lufsToPower ((float)lufs));
                    blocks.push_back ((float)lufs);
                }
        }

        std::unique_ptr<LoudnessMeter> meter = std::make_unique<LoudnessMeter>();
        std::vector<double> blocks;
    };

    /** The level of a quiet tone that lies offsetLu above the relative gate that it and a louder tone set
        together, with the given numbers of blocks each. */
    double quietLevelAboveGate (double loudLufs, int loudBlocks, int quietBlocks, double offsetLu)
    {
        double low = loudLufs - 40.0, high = loudLufs - 10.0;
        for (int i = 0; i < 60; ++i)
        {
            const auto quiet = 0.5 * (low + high);
            const auto mean = powerToLufs ((loudBlocks * lufsToPower (loudLufs) + quietBlocks * lufsToPower (quiet)) / (loudBlocks + quietBlocks));
            (quiet - (mean - 10.0) > offsetLu ? high : low) = quiet;
        }
        return 0.5 * (low + high);
    }
} // namespace

TEST (RelativeGate, DecidesTheBinHoldingTheGateByWhatItHolds)
{
    // Case: the blocks, why whole-bin gating gets them wrong
    struct Case
    {
        const char* name;
        SyntheticBlocks blocks;
    };
    const Case cases[] = {
        { "quiet tone 0.03 LU above the gate: it counts", SyntheticBlocks ({ { -10.0, 100 }, { quietLevelAboveGate (-10.0, 100, 900, 0.03), 900 } }) },
        { "quiet tone 0.03 LU below the gate: it does not", SyntheticBlocks ({ { -10.0, 100 }, { quietLevelAboveGate (-10.0, 100, 900, -0.03), 900 } }) },
        { "equal numbers, quiet tone 0.05 LU above the gate", SyntheticBlocks ({ { -23.0, 500 }, { quietLevelAboveGate (-23.0, 500, 500, 0.05), 500 } }) },
        { "far above full scale: the gate lies in the top bin", SyntheticBlocks ({ { 30.0, 200 }, { 34.0, 200 }, { 36.5, 200 } }) },
        { "float input at +25 LUFS steady", SyntheticBlocks ({ { 25.0, 300 } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto exact = exactIntegrated (c.blocks.blocks);
        ASSERT_TRUE (std::isfinite (exact));
        EXPECT_NEAR (integratedLoudness (*c.blocks.meter), exact, 0.01);
    }
}

TEST (RelativeGate, MatchesExactGatingOnSteppedProgrammes)
{
    // Steps of 3 s at levels from a seeded generator; with seed 8 whole-bin gating read 0.31 LU too loud.
    for (uint32_t seed : { 8u, 1u, 2u })
    {
        SCOPED_TRACE (seed);
        juce::Random random ((juce::int64)seed);
        auto meter = std::make_unique<LoudnessMeter>();
        meter->prepare (testRate);
        for (int step = 0; step < 40; ++step)
            feed (*meter, sine (997.0, -8.0 - 30.0 * random.nextDouble(), 3.0));
        const auto exact = exactIntegrated (momentaryBlocks (*meter));
        EXPECT_NEAR (integratedLoudness (*meter), exact, 0.05);
    }
}

TEST (RelativeGate, KeepsIntegratedLoudnessForInputFarAboveFullScale)
{
    // +30 and +40 dBFS float input: every block lands in the top bin, which holds the gate too.
    auto meter = std::make_unique<LoudnessMeter>();
    meter->prepare (testRate);
    feed (*meter, join (sine (997.0, 40.0, 10.0), sine (997.0, 30.0, 10.0)));
    const auto exact = exactIntegrated (momentaryBlocks (*meter));
    EXPECT_NEAR (integratedLoudness (*meter), exact, 0.01);
}
} // namespace velmora
