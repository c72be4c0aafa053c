#include "dsp/LoudnessMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    std::unique_ptr<LoudnessMeter> preparedMeter (double rate = testRate)
    {
        auto meter = std::make_unique<LoudnessMeter>();
        meter->prepare (rate);
        return meter;
    }

    int64_t totalCount (const LoudnessHistogram& h)
    {
        int64_t n = 0;
        for (auto c : h.counts)
            n += c;
        return n;
    }
} // namespace

TEST (LoudnessMeter, DesignsTheBs1770FiltersAt48kHz)
{
    const auto meter = preparedMeter();
    const auto& shelf = meter->filters[0];
    const auto& highPass = meter->filters[2];
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-12);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-12);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-12);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-12);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-12);
    EXPECT_NEAR (highPass.a1, -1.99004745483398, 1e-12);
    EXPECT_NEAR (highPass.a2, 0.99007225036621, 1e-12);
    EXPECT_EQ (highPass.b0, 1.0);
    EXPECT_EQ (highPass.b1, -2.0);
    EXPECT_EQ (highPass.b2, 1.0);
}

TEST (LoudnessMeter, ReadsAFullScaleSineAsZeroLufsAndMonoThreeDecibelsLower)
{
    // Case: channels, expected LUFS of a full-scale 997 Hz sine
    struct Case
    {
        const char* name;
        int channels;
        double expectedLufs;
    };
    constexpr Case cases[] = {
        { "stereo: both channels summed with weight 1", 2, 0.0 },
        { "mono: one channel only", 1, -3.0103 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto meter = preparedMeter();
        feed (*meter, sine (997.0, 0.0, 5.0, c.channels));
        EXPECT_NEAR (meter->momentaryLufs.load(), c.expectedLufs, 0.001);
        EXPECT_NEAR (meter->shortTermLufs.load(), c.expectedLufs, 0.001);
    }
}

TEST (LoudnessMeter, DigitalSilenceGivesNoValueAnywhere)
{
    auto meter = preparedMeter();
    feed (*meter, silence (5.0));
    for (auto p : meter->blockPowers)
        EXPECT_EQ (p, 0.0);
    EXPECT_TRUE (std::isinf (meter->momentaryLufs.load()) && meter->momentaryLufs.load() < 0);
    EXPECT_TRUE (std::isinf (meter->shortTermLufs.load()) && meter->shortTermLufs.load() < 0);
    EXPECT_EQ (totalCount (meter->momentaryHistogram), 0);
    EXPECT_EQ (totalCount (meter->shortTermHistogram), 0);
    EXPECT_TRUE (std::isinf (integratedLoudness (*meter)));
    EXPECT_EQ (loudnessRange (*meter), 0.0);
}

TEST (LoudnessMeter, WarmsUpAfterFourAndThirtyBlocksAndRecordsEveryBlockInTheHistory)
{
    auto meter = preparedMeter();
    const auto tone = sine (1000.0, -20.0, 0.1);
    for (int block = 1; block <= 31; ++block)
    {
        feed (*meter, tone);
        SCOPED_TRACE (block);
        ASSERT_EQ (meter->historyWritten, (uint32_t)block);
        const auto newest = (size_t)(block - 1);
        EXPECT_EQ (std::isfinite (meter->momentaryLufs.load()), block >= 4);
        EXPECT_EQ (std::isfinite (meter->shortTermLufs.load()), block >= 30);
        EXPECT_EQ (meter->momentaryHistory[newest], meter->momentaryLufs.load());
        EXPECT_EQ (meter->shortTermHistory[newest], meter->shortTermLufs.load());
    }
    EXPECT_TRUE (std::isinf (meter->momentaryHistory[LoudnessMeter::historyLength - 1]));
}

TEST (LoudnessMeter, GivesIdenticalResultsWhateverTheHostBlockSize)
{
    // Block boundaries of the host must not change a single bit: the 100 ms blocks are the meter's own.
    const auto programme = join (noise (7, -12.0, 3.3), sine (440.0, -30.0, 2.2));
    auto reference = preparedMeter();
    feed (*reference, programme, programme.getNumSamples());
    for (int blockSize : { 1, 7, 512, 4800, 4801 })
    {
        SCOPED_TRACE (blockSize);
        auto meter = preparedMeter();
        feed (*meter, programme, blockSize);
        EXPECT_EQ (meter->historyWritten, reference->historyWritten);
        EXPECT_EQ (meter->blockPowers, reference->blockPowers);
        EXPECT_EQ (meter->momentaryHistory, reference->momentaryHistory);
        EXPECT_EQ (meter->blockEnergy, reference->blockEnergy);
    }
}

TEST (LoudnessMeter, StereoFilteringMatchesPlainPerChannelBiquads)
{
    // The two channels run side by side in vector lanes; they must give the plain double-precision result.
    const auto programme = noise (3, -6.0, 0.35);
    auto meter = preparedMeter();
    feed (*meter, programme, 333);

    auto filters = meter->filters;
    for (auto& f : filters)
        f.clear();
    double energy = 0.0;
    std::vector<double> powers;
    for (int i = 0; i < programme.getNumSamples(); ++i)
    {
        const auto l = filters[2].process (filters[0].process (programme.getSample (0, i)));
        const auto r = filters[3].process (filters[1].process (programme.getSample (1, i)));
        energy += l * l + r * r;
        if ((i + 1) % meter->blockSize == 0)
        {
            powers.push_back (energy / meter->blockSize);
            energy = 0.0;
        }
    }
    ASSERT_EQ (powers.size(), 3u);
    for (size_t b = 0; b < powers.size(); ++b)
        EXPECT_EQ (meter->blockPowers[b], powers[b]);
    EXPECT_EQ (meter->blockEnergy, energy);
}

TEST (LoudnessMeter, SortsValuesIntoTenthOfALuBins)
{
    // Case: LUFS, expected bin
    constexpr std::pair<float, int> cases[] = {
        { -69.95f, 0 },
        { -70.0f, 0 },
        { -23.0f, 470 },
        { -22.95f, 470 },
        { 9.95f, 799 },
        { 10.0f, 799 },
        { 40.0f, 799 },
    };
    for (const auto& [lufs, bin] : cases)
        EXPECT_EQ (LoudnessHistogram::binFor (lufs), bin) << lufs;
}

TEST (LoudnessMeter, KeepsABlockOfAtLeastOneSampleAtVeryLowRates)
{
    // Case: rate, expected samples per block
    constexpr std::pair<double, int> cases[] = { { 1.0, 1 }, { 4.0, 1 }, { 44100.0, 4410 }, { 48000.0, 4800 }, { 96000.0, 9600 } };
    for (const auto& [rate, expected] : cases)
        EXPECT_EQ (preparedMeter (rate)->blockSize, expected) << rate;
}

TEST (LoudnessMeter, PrepareAtANewRateClearsEveryReading)
{
    auto meter = preparedMeter();
    feed (*meter, sine (1000.0, -10.0, 4.0));
    ASSERT_TRUE (std::isfinite (meter->momentaryMaxLufs.load()));
    meter->prepare (44100.0);
    EXPECT_TRUE (std::isinf (meter->momentaryLufs.load()));
    EXPECT_TRUE (std::isinf (meter->shortTermLufs.load()));
    EXPECT_TRUE (std::isinf (meter->momentaryMaxLufs.load()));
    EXPECT_EQ (meter->historyWritten, 0u);
    EXPECT_TRUE (std::isinf (meter->momentaryHistory[0]));
    EXPECT_EQ (totalCount (meter->momentaryHistogram), 0);
    EXPECT_EQ (meter->blockSize, 4410);
}

TEST (LoudnessMeter, ConsumesAResetRequestAtTheStartOfTheNextCall)
{
    auto meter = preparedMeter();
    feed (*meter, sine (1000.0, -10.0, 1.0));
    meter->resetRequested.store (true);
    EXPECT_TRUE (std::isfinite (meter->momentaryMaxLufs.load())); // nothing happens until the audio thread runs
    const float quiet[1] {};
    meter->process (quiet, quiet, 1);
    EXPECT_FALSE (meter->resetRequested.load());
    EXPECT_TRUE (std::isinf (meter->momentaryMaxLufs.load()));
    EXPECT_EQ (meter->samplesInBlock, 1);
}

TEST (LoudnessMeter, RangeIsZeroWithoutShortTermValuesAboveTheGateOrWithOnlyOne)
{
    // Case: programme, why the range is 0
    auto meter = preparedMeter();
    feed (*meter, sine (1000.0, -80.0, 10.0));
    EXPECT_EQ (totalCount (meter->shortTermHistogram), 0) << "a -80 dBFS tone stays under the absolute gate";
    EXPECT_EQ (loudnessRange (*meter), 0.0);

    meter = preparedMeter();
    feed (*meter, sine (1000.0, -20.0, 3.0));
    EXPECT_EQ (totalCount (meter->shortTermHistogram), 1) << "exactly thirty blocks give one short-term value";
    EXPECT_EQ (loudnessRange (*meter), 0.0);
}

TEST (LoudnessMeter, TracksTheLargestMomentaryValueAcrossAQuietEnding)
{
    auto meter = preparedMeter();
    feed (*meter, join (sine (1000.0, -12.0, 2.0), sine (1000.0, -40.0, 2.0)));
    EXPECT_NEAR (meter->momentaryMaxLufs.load(), -12.0, 0.05);
    EXPECT_NEAR (meter->momentaryLufs.load(), -40.0, 0.05);
}
} // namespace velmora
