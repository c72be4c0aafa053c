#include "dsp/SpectrumAnalyser.h"

#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    constexpr int order = 13;
    constexpr int frameSize = 1 << order;
    constexpr double binHz = testRate / frameSize;
    constexpr float floorDb = -200.0f;

    /** Frequency of bin k of an order-13 transform at 48 kHz. */
    constexpr double binFrequency (int k)
    {
        return k * binHz;
    }

    SpectrumSettings plainSettings()
    {
        SpectrumSettings s;
        s.fftOrder = order;
        s.sampleRate = testRate;
        s.minFrequency = 20.0f;
        s.maxFrequency = 20000.0f;
        return s;
    }

    void push (SpectrumAnalyser& analyser, const juce::AudioBuffer<float>& left, const juce::AudioBuffer<float>& right)
    {
        analyser.pushSamples (left.getReadPointer (0), right.getReadPointer (0), left.getNumSamples());
    }

    void push (SpectrumAnalyser& analyser, const juce::AudioBuffer<float>& both)
    {
        push (analyser, both, both);
    }

    /** Enough of a signal to fill one frame and a little more. */
    constexpr double frameSeconds = 1.2 * frameSize / testRate;

    float tiltAt (double frequencyHz, float slope)
    {
        return slope * (float)std::log2 (frequencyHz / 1000.0);
    }
} // namespace

TEST (SpectrumAnalyser, ReadsAFullScaleSineOnABinAndAPointCentreAsZeroDb)
{
    // Case: point spacing; the sine sits on bin 171 and on point 0
    struct Case
    {
        const char* name;
        float maxFrequency;
        int numPoints;
    };
    const Case cases[] = {
        { "point band wider than a bin: largest bin of the band", (float)binFrequency (342), 2 },
        { "point band narrower than a bin: interpolated at the centre", (float)(binFrequency (171) * 1.002), 2 },
        { "many points: the first point's own band", (float)binFrequency (1024), 300 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto analyser = std::make_unique<SpectrumAnalyser>();
        push (*analyser, sine (binFrequency (171), 0.0, frameSeconds, 1));
        auto s = plainSettings();
        s.minFrequency = (float)binFrequency (171);
        s.maxFrequency = c.maxFrequency;
        analyser->analyse (s, c.numPoints, 1.0f / 60.0f);
        EXPECT_NEAR (analyser->outputs[0].levelsDb[0], 0.0f, 0.01f);
    }
}

TEST (SpectrumAnalyser, ReadsSilenceAtTheFloorPlusTheTiltAtEveryPoint)
{
    // One analyser through several slopes: a changed slope must not keep the previous tilt.
    auto analyser = std::make_unique<SpectrumAnalyser>();
    push (*analyser, silence (frameSeconds));
    auto s = plainSettings();
    s.bandwidthOctaves = 1.0f / 6.0f;
    constexpr int numPoints = 50;
    for (const auto slope : { 4.5f, 0.0f, 3.0f })
    {
        SCOPED_TRACE (slope);
        s.slopeDbPerOctave = slope;
        analyser->analyse (s, numPoints, 1.0f / 60.0f);
        ASSERT_EQ (analyser->outputs[0].levelsDb.size(), (size_t)numPoints);
        for (int i = 0; i < numPoints; ++i)
        {
            const auto f = 20.0 * std::pow (1000.0, i / (numPoints - 1.0));
            EXPECT_NEAR (analyser->outputs[0].levelsDb[(size_t)i], floorDb + tiltAt (f, slope), 0.01f) << i;
        }
    }
}

TEST (SpectrumAnalyser, PutsIdenticalChannelsInTheMidAndNothingInTheSide)
{
    const auto signal = noise (7, -6.0, frameSeconds, 1);
    auto s = plainSettings();
    s.slopeDbPerOctave = 3.0f;
    constexpr int numPoints = 64;

    auto stereo = std::make_unique<SpectrumAnalyser>();
    push (*stereo, signal);
    stereo->analyse (s, numPoints, 1.0f / 60.0f);
    EXPECT_EQ (stereo->numChannels, 1);

    auto midSide = std::make_unique<SpectrumAnalyser>();
    push (*midSide, signal);
    s.channelMode = 1;
    midSide->analyse (s, numPoints, 1.0f / 60.0f);
    ASSERT_EQ (midSide->numChannels, 2);

    for (int i = 0; i < numPoints; ++i)
    {
        const auto f = 20.0 * std::pow (1000.0, i / (numPoints - 1.0));
        EXPECT_NEAR (midSide->outputs[0].levelsDb[(size_t)i], stereo->outputs[0].levelsDb[(size_t)i], 0.01f) << i;
        EXPECT_NEAR (midSide->outputs[1].levelsDb[(size_t)i], floorDb + tiltAt (f, 3.0f), 0.01f) << i;
    }
}

TEST (SpectrumAnalyser, ReadsASignalOnOneSideThreeDbBelowTheSameOnBoth)
{
    const auto tone = sine (binFrequency (171), -6.0, frameSeconds, 1);
    const auto quiet = silence (frameSeconds, 1);
    auto s = plainSettings();
    s.minFrequency = (float)binFrequency (171);
    s.maxFrequency = (float)binFrequency (342);

    auto both = std::make_unique<SpectrumAnalyser>();
    push (*both, tone);
    both->analyse (s, 2, 1.0f / 60.0f);
    auto leftOnly = std::make_unique<SpectrumAnalyser>();
    push (*leftOnly, tone, quiet);
    leftOnly->analyse (s, 2, 1.0f / 60.0f);

    EXPECT_NEAR (both->outputs[0].levelsDb[0], -6.02f, 0.02f);
    EXPECT_NEAR (leftOnly->outputs[0].levelsDb[0], both->outputs[0].levelsDb[0] - 3.01f, 0.02f);
}

TEST (SpectrumAnalyser, MatchesADirectTransformAtEveryBinOfEachChannel)
{
    // Noise with a DC offset in mid / side at order 10: every bin from DC to half the rate, each output against
    // the windowed transform summed out in double precision.
    constexpr int smallOrder = 10;
    constexpr int n = 1 << smallOrder;
    auto left = noise (11, -6.0, 2.0 * n / testRate, 1);
    auto right = noise (12, -12.0, 2.0 * n / testRate, 1);
    for (int i = 0; i < left.getNumSamples(); ++i)
        left.getWritePointer (0)[i] += 0.25f;
    auto s = plainSettings();
    s.fftOrder = smallOrder;
    s.channelMode = 1;
    auto analyser = std::make_unique<SpectrumAnalyser>();
    push (*analyser, left, right);
    analyser->analyse (s, 8, 1.0f / 60.0f);

    const auto first = left.getNumSamples() - n;
    std::vector<double> window ((size_t)n);
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        window[(size_t)i] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / n);
        windowSum += window[(size_t)i];
    }
    for (int c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c == 0 ? "mid" : "side");
        std::vector<double> x ((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            const double l = left.getSample (0, first + i), r = right.getSample (0, first + i);
            x[(size_t)i] = (c == 0 ? (l + r) * 0.5 : (l - r) * 0.5) * window[(size_t)i];
        }
        std::vector<double> expected ((size_t)n / 2 + 1);
        double largest = 0.0;
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> sum;
            for (int i = 0; i < n; ++i)
                sum += x[(size_t)i] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * i / n);
            expected[(size_t)k] = std::norm (sum) * (2.0 / windowSum) * (2.0 / windowSum);
            largest = std::max (largest, expected[(size_t)k]);
        }
        ASSERT_EQ (analyser->power[(size_t)c].size(), expected.size());
        for (int k = 0; k <= n / 2; ++k)
            EXPECT_NEAR (analyser->power[(size_t)c][(size_t)k], expected[(size_t)k], 1.0e-5 * largest) << "bin " << k;
    }
}

TEST (SpectrumAnalyser, ClampsTheOrderAndThePointCount)
{
    // Case: requested order and points, expected order and points
    struct Case
    {
        const char* name;
        int requestedOrder, requestedPoints, expectedOrder, expectedPoints;
    };
    const Case cases[] = {
        { "order below the range", 9, 10, 10, 10 },
        { "order above the range", 16, 10, 15, 10 },
        { "no points: the two axis ends", 13, 0, 13, 2 },
        { "one point: the two axis ends", 13, 1, 13, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto analyser = std::make_unique<SpectrumAnalyser>();
        auto s = plainSettings();
        s.fftOrder = c.requestedOrder;
        s.slopeDbPerOctave = 6.0f;
        analyser->analyse (s, c.requestedPoints, 1.0f / 60.0f);
        EXPECT_EQ (analyser->fftOrder, c.expectedOrder);
        EXPECT_EQ (analyser->window.size(), (size_t)1 << c.expectedOrder);
        const auto& levels = analyser->outputs[0].levelsDb;
        ASSERT_EQ (levels.size(), (size_t)c.expectedPoints);
        // The tilt of silence shows where the ends sit: the first at 20 Hz, the last at 20 kHz.
        EXPECT_NEAR (levels.front(), floorDb + tiltAt (20.0, 6.0f), 0.01f);
        EXPECT_NEAR (levels.back(), floorDb + tiltAt (20000.0, 6.0f), 0.01f);
    }
}

TEST (SpectrumAnalyser, SmoothsPowerWithTheTimeConstantOrFollowsTheNewestFrame)
{
    // Case: smoothing; a full-scale tone, then silence analysed after dt, expected level
    struct Case
    {
        const char* name;
        float smoothingMs, dtSeconds, expectedDb;
    };
    const Case cases[] = {
        { "smoothing off: the newest frame", 0.0f, 1.0f / 60.0f, floorDb },
        { "one time constant later: power at 1/e", 300.0f, 0.3f, -4.343f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto analyser = std::make_unique<SpectrumAnalyser>();
        auto s = plainSettings();
        s.smoothingMs = c.smoothingMs;
        s.minFrequency = (float)binFrequency (171);
        s.maxFrequency = (float)binFrequency (342);
        push (*analyser, sine (binFrequency (171), 0.0, frameSeconds, 1));
        analyser->analyse (s, 2, c.dtSeconds);
        push (*analyser, silence (frameSeconds, 1));
        analyser->analyse (s, 2, c.dtSeconds);
        EXPECT_NEAR (analyser->outputs[0].levelsDb[0], c.expectedDb, 0.01f);
    }
}

TEST (SpectrumAnalyser, StartsUnsmoothedAfterTheSizeOrOrderChanges)
{
    // Case: what changes between a silent and a loud analysis with one-second smoothing; does the loud one jump?
    struct Case
    {
        const char* name;
        int secondPoints, secondOrder;
        bool jumps;
    };
    const Case cases[] = {
        { "nothing changes: the level fades in", 64, order, false },
        { "the point count changes: no fade from silence", 65, order, true },
        { "the order changes: no fade from silence", 64, order - 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto analyser = std::make_unique<SpectrumAnalyser>();
        auto s = plainSettings();
        s.smoothingMs = 1000.0f;
        push (*analyser, silence (frameSeconds, 1));
        analyser->analyse (s, 64, 1.0f / 60.0f);

        push (*analyser, sine (1000.0, 0.0, frameSeconds, 1));
        s.fftOrder = c.secondOrder;
        analyser->analyse (s, c.secondPoints, 1.0f / 60.0f);
        const auto& levels = analyser->outputs[0].levelsDb;
        const auto loudest = *std::max_element (levels.begin(), levels.end());
        if (c.jumps)
            EXPECT_GT (loudest, -3.0f);
        else
            EXPECT_LT (loudest, -15.0f);
    }
}

TEST (SpectrumAnalyser, AllocatesNothingOnceSizedEvenWhenSpeedOrSlopeChange)
{
    auto analyser = std::make_unique<SpectrumAnalyser>();
    const auto block = noise (3, -10.0, 800.0 / testRate);
    auto s = plainSettings();
    s.bandwidthOctaves = 1.0f / 6.0f;
    s.smoothingMs = 300.0f;
    s.channelMode = 1;
    push (*analyser, block);
    analyser->analyse (s, 700, 1.0f / 60.0f);

    const ScopedAllocationCounter counter;
    for (int tick = 0; tick < 10; ++tick)
    {
        push (*analyser, block);
        s.smoothingMs = tick % 2 == 0 ? 80.0f : 1000.0f;
        s.slopeDbPerOctave = tick % 3 == 0 ? 0.0f : 4.5f;
        s.channelMode = tick % 2;
        analyser->analyse (s, 700, 1.0f / 60.0f);
    }
    EXPECT_EQ (counter.count(), 0u);
}
// Samples far above full scale overflow the transform to infinities, or NaN where two meet; smoothed, one such
// frame used to hold the reading there for good.
TEST (SpectrumAnalyser, RecoversFromAFrameThatOverflowsTheTransform)
{
    struct Case
    {
        const char* name;
        float gain;
        bool alternateSigns;
    };
    const Case cases[] = {
        { "a tone whose bin overflows", 3.0e37f, false },
        { "full-range samples of both signs (infinities meet)", std::numeric_limits<float>::max(), true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto analyser = std::make_unique<SpectrumAnalyser>();
        auto s = plainSettings();
        s.smoothingMs = 1000.0f;
        s.slopeDbPerOctave = 0.0f;
        auto loud = sine (binFrequency (171), 0.0, frameSeconds, 1);
        if (c.alternateSigns)
            for (int i = 0; i < loud.getNumSamples(); ++i)
                loud.setSample (0, i, i % 2 == 0 ? 1.0f : -1.0f);
        loud.applyGain (c.gain);
        push (*analyser, loud);
        analyser->analyse (s, 64, 1.0f / 60.0f);
        for (const auto db : analyser->outputs[0].levelsDb)
            EXPECT_TRUE (std::isfinite (db));
        // And it reads as what it is: far above anything a real signal gives, whichever way a point reads its bins.
        const auto& levels = analyser->outputs[0].levelsDb;
        EXPECT_GT (*std::max_element (levels.begin(), levels.end()), 190.0f);

        // Silence, a second a frame: the loud frame fades like any other.
        push (*analyser, silence (frameSeconds, 1));
        for (int frame = 0; frame < 120; ++frame)
            analyser->analyse (s, 64, 1.0f);
        for (const auto db : analyser->outputs[0].levelsDb)
            EXPECT_NEAR (db, floorDb, 0.01f);
    }
}

} // namespace velmora
