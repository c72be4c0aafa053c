#include "dsp/LoudnessMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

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
        EXPECT_EQ (meter->momentaryMaxHistory, reference->momentaryMaxHistory);
        EXPECT_EQ (meter->momentaryMaxLufs.load(), reference->momentaryMaxLufs.load());
        EXPECT_EQ (meter->shortTermMaxLufs.load(), reference->shortTermMaxLufs.load());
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
    ASSERT_TRUE (std::isfinite (meter->momentaryMaxLufs.load()) && std::isfinite (meter->shortTermMaxLufs.load()));
    meter->prepare (44100.0);
    EXPECT_TRUE (std::isinf (meter->momentaryLufs.load()));
    EXPECT_TRUE (std::isinf (meter->shortTermLufs.load()));
    EXPECT_TRUE (std::isinf (meter->momentaryMaxLufs.load()));
    EXPECT_TRUE (std::isinf (meter->shortTermMaxLufs.load()));
    EXPECT_EQ (meter->historyWritten, 0u);
    EXPECT_TRUE (std::isinf (meter->momentaryHistory[0]));
    EXPECT_TRUE (std::isinf (meter->momentaryMaxHistory[0]) && std::isinf (meter->shortTermMaxHistory[0]));
    EXPECT_EQ (totalCount (meter->momentaryHistogram), 0);
    EXPECT_EQ (meter->blockSize, 4410);
}

TEST (LoudnessMeter, ConsumesAResetRequestAtTheStartOfTheNextCall)
{
    auto meter = preparedMeter();
    feed (*meter, sine (1000.0, -10.0, 3.5));
    meter->resetRequested.store (true);
    EXPECT_TRUE (std::isfinite (meter->momentaryMaxLufs.load())); // nothing happens until the audio thread runs
    const float quiet[1] {};
    meter->process (quiet, quiet, 1);
    EXPECT_FALSE (meter->resetRequested.load());
    EXPECT_TRUE (std::isinf (meter->momentaryMaxLufs.load()));
    EXPECT_TRUE (std::isinf (meter->shortTermMaxLufs.load()));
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

namespace velmora
{
namespace
{
    /** Loudness of windows ending at every sub-block end, computed from plain per-channel K-weighting and sums
        over sub-blocks laid out independently of the meter. */
    struct SubBlockOracle
    {
        double momentaryMaxLufs = -std::numeric_limits<double>::infinity();
        double shortTermMaxLufs = -std::numeric_limits<double>::infinity();
        std::vector<double> momentaryAtBlockEnds, shortTermAtBlockEnds; // per block; -inf before a window exists
        std::vector<double> momentaryMaxAtBlockEnds, shortTermMaxAtBlockEnds;
    };

    double toLufs (double power)
    {
        return power > 0.0 ? 10.0 * std::log10 (power) - 0.691 : -std::numeric_limits<double>::infinity();
    }

    SubBlockOracle runOracle (const LoudnessMeter& prepared, const juce::AudioBuffer<float>& programme)
    {
        auto filters = prepared.filters;
        for (auto& f : filters)
            f.clear();
        const auto n = prepared.blockSize;
        std::vector<double> subBlockEnergies;
        std::vector<int> subBlocksAtBlockEnd;
        double energy = 0.0;
        int position = 0, nextK = 1;
        // Sub-block k of a block ends round (k x n / 10) samples into it; short blocks leave some empty.
        const auto closeReachedSubBlocks = [&]
        {
            while (position == (int)std::lround (nextK * n / 10.0))
            {
                subBlockEnergies.push_back (energy);
                energy = 0.0;
                if (nextK++ == 10)
                {
                    subBlocksAtBlockEnd.push_back ((int)subBlockEnergies.size());
                    position = 0;
                    nextK = 1;
                }
            }
        };
        for (int i = 0; i < programme.getNumSamples(); ++i)
        {
            closeReachedSubBlocks();
            for (int ch = 0; ch < programme.getNumChannels(); ++ch)
            {
                const auto w = filters[(size_t)(2 + ch)].process (filters[(size_t)ch].process (programme.getSample (ch, i)));
                energy += w * w;
            }
            ++position;
            closeReachedSubBlocks();
        }

        SubBlockOracle o;
        auto window = [&] (size_t end, size_t length)
        {
            double sum = 0.0;
            for (auto s = end - length; s < end; ++s)
                sum += subBlockEnergies[s];
            return toLufs (sum / ((double)length / 10.0 * n));
        };
        size_t nextBlock = 0;
        for (size_t end = 1; end <= subBlockEnergies.size(); ++end)
        {
            if (end >= 40)
                o.momentaryMaxLufs = std::max (o.momentaryMaxLufs, window (end, 40));
            if (end >= 300)
                o.shortTermMaxLufs = std::max (o.shortTermMaxLufs, window (end, 300));
            if (nextBlock < subBlocksAtBlockEnd.size() && (int)end == subBlocksAtBlockEnd[nextBlock])
            {
                ++nextBlock;
                o.momentaryAtBlockEnds.push_back (end >= 40 ? window (end, 40) : -std::numeric_limits<double>::infinity());
                o.shortTermAtBlockEnds.push_back (end >= 300 ? window (end, 300) : -std::numeric_limits<double>::infinity());
                o.momentaryMaxAtBlockEnds.push_back (o.momentaryMaxLufs);
                o.shortTermMaxAtBlockEnds.push_back (o.shortTermMaxLufs);
            }
        }
        return o;
    }

    void expectSameLufs (double actual, double expected, const char* what)
    {
        if (std::isinf (expected))
            EXPECT_TRUE (std::isinf (actual) && actual < 0.0) << what;
        else
            EXPECT_NEAR (actual, expected, 1e-4) << what;
    }

    /** Noise whose level jumps every 13 ms: windows one sub-block apart differ. */
    juce::AudioBuffer<float> steppedNoise (double rate, double seconds)
    {
        auto programme = noise (11, 0.0, seconds, 2, rate);
        const auto step = std::max (1, samplesFor (0.013, rate));
        auto state = 12345u;
        for (int start = 0; start < programme.getNumSamples(); start += step)
        {
            state = state * 1664525u + 1013904223u;
            const auto gain = (float)std::pow (10.0, -40.0 * (state >> 8) / 16777216.0 / 20.0);
            for (int ch = 0; ch < 2; ++ch)
                programme.applyGain (ch, start, std::min (step, programme.getNumSamples() - start), gain);
        }
        return programme;
    }
} // namespace

TEST (LoudnessMeter, MaximaAreTheLoudestWindowsEndingOnTheSubBlockGridAndBlockEndsAreUnchanged)
{
    // Case: rate (Hz); the sub-blocks are 441 samples at 44.1 kHz and alternately 221 and 220 at 22.05 kHz; at
    // 30 Hz a block of three samples leaves some of them empty.
    for (const auto rate : { 48000.0, 44100.0, 22050.0, 11025.0, 96000.0, 30.0 })
    {
        SCOPED_TRACE (rate);
        const auto seconds = rate < 1000.0 ? 400.0 : 5.0;
        const auto programme = steppedNoise (rate, seconds);
        auto meter = preparedMeter (rate);
        const auto oracle = runOracle (*meter, programme);
        feed (*meter, programme, 333);

        expectSameLufs (meter->momentaryMaxLufs.load(), oracle.momentaryMaxLufs, "momentary maximum");
        expectSameLufs (meter->shortTermMaxLufs.load(), oracle.shortTermMaxLufs, "short-term maximum");
        ASSERT_EQ (meter->historyWritten, oracle.momentaryAtBlockEnds.size());
        for (size_t b = 0; b < oracle.momentaryAtBlockEnds.size(); ++b)
        {
            SCOPED_TRACE (b);
            expectSameLufs (meter->momentaryHistory[b], oracle.momentaryAtBlockEnds[b], "momentary at the block end");
            expectSameLufs (meter->shortTermHistory[b], oracle.shortTermAtBlockEnds[b], "short-term at the block end");
            expectSameLufs (meter->momentaryMaxHistory[b], oracle.momentaryMaxAtBlockEnds[b], "momentary maximum so far");
            expectSameLufs (meter->shortTermMaxHistory[b], oracle.shortTermMaxAtBlockEnds[b], "short-term maximum so far");
        }
        // The grid between block ends finds louder windows than the block ends alone in this programme.
        EXPECT_GT (meter->momentaryMaxLufs.load(), *std::max_element (meter->momentaryHistory.begin(), meter->momentaryHistory.end()) + 0.05f);
    }
}

TEST (LoudnessMeter, MaximaWindowsSpanFortyAndThreeHundredSubBlocksFromEveryOffset)
{
    // Two bursts, each one sub-block long, the first at each sub-block offset of a block: 39 sub-blocks apart
    // one 400 ms window holds both (+3 dB over one burst), 40 apart none does; 299 and 300 for 3 s windows.
    for (const auto rate : { 48000.0, 22050.0 })
    {
        auto probe = preparedMeter (rate);
        const auto ends = probe->subBlockEnds;
        const auto n = probe->blockSize;
        // Sample where sub-block s (counted from the start) begins, and its length.
        const auto startOf = [&] (int s)
        { return (s / 10) * n + (s % 10 == 0 ? 0 : ends[(size_t)(s % 10 - 1)]); };
        const auto burstAt = [&] (juce::AudioBuffer<float>& buffer, int s)
        {
            const auto burst = sine (1000.0, -6.0, (startOf (s + 1) - startOf (s)) / rate, 2, rate);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, startOf (s), burst, ch, 0, burst.getNumSamples());
        };
        for (int offset = 0; offset < 10; ++offset)
        {
            SCOPED_TRACE ("rate " + std::to_string (rate) + ", sub-block offset " + std::to_string (offset));
            const auto first = 400 + offset; // after 4 s, when both windows exist
            const auto readings = [&] (int gap)
            {
                auto programme = silence (10.0, 2, rate);
                burstAt (programme, first);
                if (gap > 0)
                    burstAt (programme, first + gap);
                auto meter = preparedMeter (rate);
                feed (*meter, programme);
                return std::pair<double, double> { meter->momentaryMaxLufs.load(), meter->shortTermMaxLufs.load() };
            };
            const auto single = readings (0);
            EXPECT_NEAR (readings (39).first, single.first + 3.01, 0.05);
            EXPECT_NEAR (readings (40).first, single.first, 0.02);
            EXPECT_NEAR (readings (299).second, single.second + 3.01, 0.05);
            EXPECT_NEAR (readings (300).second, single.second, 0.02);
        }
    }
}
TEST (LoudnessMeter, AddEnergySharesAStretchOverTheSubBlocksItSpans)
{
    // Stretches of even power, longer than a block and so crossing many sub-block ends, read as the same powers fed
    // one sample at a time, which never crosses one.
    for (const auto rate : { 48000.0, 22050.0 })
    {
        SCOPED_TRACE (rate);
        auto stretches = preparedMeter (rate), samples = preparedMeter (rate);
        const auto stretch = stretches->blockSize * 3 + 77;
        for (int i = 0; i < 12; ++i)
        {
            const auto power = i % 3 == 0 ? 0.1 : 0.002;
            stretches->addEnergy (power * stretch, stretch);
            for (int s = 0; s < stretch; ++s)
                samples->addEnergy (power, 1);
        }
        ASSERT_EQ (stretches->historyWritten, (uint32_t)(12 * stretch / stretches->blockSize));
        ASSERT_EQ (stretches->historyWritten, samples->historyWritten);
        for (uint32_t b = 0; b < samples->historyWritten; ++b)
        {
            SCOPED_TRACE (b);
            expectSameLufs (stretches->momentaryHistory[b], samples->momentaryHistory[b], "momentary");
            expectSameLufs (stretches->shortTermHistory[b], samples->shortTermHistory[b], "short-term");
        }
        EXPECT_NEAR (stretches->momentaryMaxLufs.load(), samples->momentaryMaxLufs.load(), 1e-4);
        EXPECT_NEAR (stretches->shortTermMaxLufs.load(), samples->shortTermMaxLufs.load(), 1e-4);
        EXPECT_GT (samples->momentaryMaxLufs.load(), samples->momentaryLufs.load() + 1.0f) << "the maxima lie between block ends";
    }
}
} // namespace velmora
