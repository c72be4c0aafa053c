// Synthetic signals of EBU Tech 3341 (loudness metering) and Tech 3342 (loudness range), checked within the
// documents' tolerances, and a comparison with libebur128 as a reference meter.
#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"

#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <ebur128.h>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    struct Segment
    {
        double dbfs;
        double seconds;
    };

    /** Stereo 1 kHz tone whose level steps through the segments. */
    juce::AudioBuffer<float> toneSequence (std::initializer_list<Segment> segments, double frequencyHz = 1000.0)
    {
        juce::AudioBuffer<float> out (2, 0);
        for (const auto& s : segments)
            out = out.getNumSamples() == 0 ? sine (frequencyHz, s.dbfs, s.seconds) : join (out, sine (frequencyHz, s.dbfs, s.seconds));
        return out;
    }

    juce::AudioBuffer<float> repeated (std::initializer_list<Segment> period, int times)
    {
        auto out = toneSequence (period);
        const auto once = out;
        for (int i = 1; i < times; ++i)
            out = join (out, once);
        return out;
    }

    constexpr double silent = -std::numeric_limits<double>::infinity();

    /** Feeds stereo 1 kHz tone segments one by one (long streams need no buffer of their whole length). */
    std::unique_ptr<LoudnessMeter> measureSegments (const std::vector<Segment>& segments)
    {
        auto meter = std::make_unique<LoudnessMeter>();
        meter->prepare (testRate);
        for (const auto& s : segments)
            feed (*meter, sine (1000.0, s.dbfs, s.seconds));
        return meter;
    }

    std::unique_ptr<LoudnessMeter> measure (const juce::AudioBuffer<float>& programme)
    {
        auto meter = std::make_unique<LoudnessMeter>();
        meter->prepare (testRate);
        feed (*meter, programme);
        return meter;
    }

    /** Every momentary or short-term value from the first one after settleSeconds on. */
    std::vector<float> historyFrom (const LoudnessMeter& meter, const std::array<float, LoudnessMeter::historyLength>& history, double settleSeconds)
    {
        std::vector<float> values;
        for (auto i = (uint32_t)std::lround (settleSeconds * 10.0); i < meter.historyWritten; ++i)
            values.push_back (history[i % LoudnessMeter::historyLength]);
        return values;
    }

    constexpr double loudnessTolerance = 0.1; // Tech 3341: M, S and I within +/-0.1 LU
    constexpr double rangeTolerance = 1.0; // Tech 3342: LRA within +/-1 LU
} // namespace

TEST (EbuTech3341, SteadyTonesReadTheirLevelMomentaryShortTermAndIntegrated)
{
    // Case: Tech 3341 case, tone level dBFS
    constexpr std::pair<const char*, double> cases[] = { { "case 1", -23.0 }, { "case 2", -33.0 } };
    for (const auto& [name, dbfs] : cases)
    {
        SCOPED_TRACE (name);
        const auto meter = measure (toneSequence ({ { dbfs, 20.0 } }));
        EXPECT_NEAR (meter->momentaryLufs.load(), dbfs, loudnessTolerance);
        EXPECT_NEAR (meter->shortTermLufs.load(), dbfs, loudnessTolerance);
        EXPECT_NEAR (integratedLoudness (*meter), dbfs, loudnessTolerance);
    }
}

TEST (EbuTech3341, GatesQuietPassagesOutOfTheIntegratedLoudness)
{
    // Case: Tech 3341 case, programme; each must read -23.0 LUFS integrated
    const std::vector<std::pair<const char*, juce::AudioBuffer<float>>> cases = {
        { "case 3: relative gate drops the -36 dBFS ends", toneSequence ({ { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }) },
        { "case 4: absolute gate drops -72 dBFS, relative gate -36", toneSequence ({ { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }) },
        { "case 5: power mean of -26 and -20 dBFS", toneSequence ({ { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }) },
    };
    for (const auto& [name, programme] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (integratedLoudness (*measure (programme)), -23.0, loudnessTolerance);
    }
}

TEST (EbuTech3341, ShortTermAndMomentaryWindowsAverageAlternatingLevels)
{
    // Case 9: 1.34 s at -20 dBFS and 1.66 s at -30 dBFS; every 3 s window holds one period, so S is -23.0 throughout.
    const auto shortTermMeter = measure (repeated ({ { -20.0, 1.34 }, { -30.0, 1.66 } }, 5));
    for (auto s : historyFrom (*shortTermMeter, shortTermMeter->shortTermHistory, 3.0))
        ASSERT_NEAR (s, -23.0, loudnessTolerance);

    // Case 12: 0.18 s at -20 dBFS and 0.22 s at -30 dBFS; every 400 ms window holds one period, so M is -23.0.
    const auto momentaryMeter = measure (repeated ({ { -20.0, 0.18 }, { -30.0, 0.22 } }, 25));
    for (auto m : historyFrom (*momentaryMeter, momentaryMeter->momentaryHistory, 1.0))
        ASSERT_NEAR (m, -23.0, loudnessTolerance);
}

TEST (EbuTech3341, MaximaOfBurstsReadTheirLevelWhereverTheBurstStarts)
{
    // Cases 10 and 13: twenty programmes each, a tone at -23.0 LUFS (3 s for the short-term maximum, 400 ms for
    // the momentary one) after i x 20 ms of silence. On the 100 ms grid alone the momentary maximum read down to
    // -23.46 at a 40 or 60 ms offset, where no window held the whole burst.
    for (int i = 1; i <= 20; ++i)
    {
        SCOPED_TRACE ("offset " + std::to_string (i * 20) + " ms");
        const auto shortTermMeter = measureSegments ({ { silent, i * 0.02 }, { -23.0, 3.0 }, { silent, 0.5 } });
        EXPECT_NEAR (shortTermMeter->shortTermMaxLufs.load(), -23.0, loudnessTolerance) << "case 10";
        const auto momentaryMeter = measureSegments ({ { silent, i * 0.02 }, { -23.0, 0.4 }, { silent, 0.5 } });
        EXPECT_NEAR (momentaryMeter->momentaryMaxLufs.load(), -23.0, loudnessTolerance) << "case 13";
    }
}

TEST (EbuTech3341, SuccessiveMaximaOfRisingBurstsStepByOneLu)
{
    // Cases 11 and 14: the bursts of cases 10 and 13 as one stream, the k-th at -39 + k LUFS after k x 20 ms of
    // silence, each in a period of its own. A live meter's maximum at the end of period k must read -39 + k.
    struct Case
    {
        const char* name;
        double toneSeconds, periodSeconds;
        bool shortTerm;
    };
    constexpr Case cases[] = { { "case 11: short-term", 3.0, 4.0, true }, { "case 14: momentary", 0.4, 1.2, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<Segment> stream;
        for (int k = 1; k <= 20; ++k)
        {
            const auto lead = k * 0.02;
            stream.insert (stream.end(), { { silent, lead }, { -39.0 + k, c.toneSeconds }, { silent, c.periodSeconds - lead - c.toneSeconds } });
        }
        const auto meter = measureSegments (stream);
        const auto& maxima = c.shortTerm ? meter->shortTermMaxHistory : meter->momentaryMaxHistory;
        for (int k = 1; k <= 20; ++k)
        {
            const auto lastBlock = (size_t)std::lround (k * c.periodSeconds * 10.0) - 1;
            EXPECT_NEAR (maxima[lastBlock], -39.0 + k, loudnessTolerance) << "period " << k;
        }
    }
}

TEST (EbuTech3341, TruePeakOfInterSampleSinesWithinTolerance)
{
    // Case: Tech 3341 case, frequency as a fraction of fs, phase in degrees, sample peak dBFS, expected dBTP
    struct Case
    {
        const char* name;
        double fractionOfRate, phaseDegrees, peakDbfs, expectedDbtp;
    };
    constexpr Case cases[] = {
        { "case 15: fs/4 on its peaks", 0.25, 0.0, -6.0, -6.0 },
        { "case 16: fs/4, 45 degrees", 0.25, 45.0, -6.0, -6.0 },
        { "case 17: fs/6, 60 degrees", 1.0 / 6.0, 60.0, -6.0, -6.0 },
        { "case 18: fs/8, 67.5 degrees", 0.125, 67.5, -6.0, -6.0 },
        { "case 19: fs/4, 45 degrees, samples at 0 dBFS", 0.25, 45.0, 3.0103, 3.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TruePeakMeter meter;
        auto tone = sine (c.fractionOfRate * testRate, c.peakDbfs, 1.0, 2, testRate, c.phaseDegrees);
        fadeIn (tone, 0.01); // a tone switched on mid-cycle overshoots like any band-limited step
        const auto peak = feed (meter, tone);
        const auto dbtp = 20.0 * std::log10 (peak);
        EXPECT_LE (dbtp, c.expectedDbtp + 0.2); // Tech 3341: +0.2 / -0.4 dB
        EXPECT_GE (dbtp, c.expectedDbtp - 0.4);
    }
}

TEST (EbuTech3342, LoudnessRangeOfLevelSteps)
{
    // Case: Tech 3342 case, programme, expected LRA in LU
    const std::vector<std::tuple<const char*, juce::AudioBuffer<float>, double>> cases = {
        { "case 1: -20 then -30 dBFS", toneSequence ({ { -20.0, 20.0 }, { -30.0, 20.0 } }), 10.0 },
        { "case 2: -20 then -15 dBFS", toneSequence ({ { -20.0, 20.0 }, { -15.0, 20.0 } }), 5.0 },
        { "case 3: -40 then -20 dBFS", toneSequence ({ { -40.0, 20.0 }, { -20.0, 20.0 } }), 20.0 },
        { "case 4: -50, -35, -20, -35, -50 dBFS", toneSequence ({ { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }), 15.0 },
    };
    for (const auto& [name, programme, expected] : cases)
    {
        SCOPED_TRACE (name);
        EXPECT_NEAR (loudnessRange (*measure (programme)), expected, rangeTolerance);
    }
}

namespace
{
    struct Reference
    {
        double integratedLufs, rangeLu, truePeakDbtp;
    };

    Reference referenceMeter (const juce::AudioBuffer<float>& programme)
    {
        auto* state = ebur128_init (2, (unsigned long)testRate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
        std::vector<float> interleaved ((size_t)programme.getNumSamples() * 2);
        for (int i = 0; i < programme.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t)(2 * i + ch)] = programme.getSample (ch, i);
        ebur128_add_frames_float (state, interleaved.data(), (size_t)programme.getNumSamples());
        Reference r {};
        ebur128_loudness_global (state, &r.integratedLufs);
        ebur128_loudness_range (state, &r.rangeLu);
        double peakLeft = 0.0, peakRight = 0.0;
        ebur128_true_peak (state, 0, &peakLeft);
        ebur128_true_peak (state, 1, &peakRight);
        r.truePeakDbtp = 20.0 * std::log10 (std::max (peakLeft, peakRight));
        ebur128_destroy (&state);
        return r;
    }

    /** Noise bursts at changing levels with a 997 Hz tone under them: a dynamic programme with inter-sample peaks. */
    juce::AudioBuffer<float> dynamicProgramme (uint32_t seed)
    {
        auto out = silence (0.0);
        const double levels[] = { -30.0, -14.0, -22.0, -8.0, -40.0, -18.0, -26.0, -12.0 };
        for (size_t i = 0; i < std::size (levels); ++i)
        {
            auto part = noise (seed + (uint32_t)i, levels[i], 4.0 + (double)i * 0.7);
            auto tone = sine (997.0 + 50.0 * (double)i, levels[i] - 6.0, part.getNumSamples() / testRate);
            for (int ch = 0; ch < 2; ++ch)
                part.addFrom (ch, 0, tone, ch, 0, part.getNumSamples());
            out = out.getNumSamples() == 0 ? part : join (out, part);
        }
        return out;
    }
} // namespace

TEST (ReferenceMeter, AgreesWithLibebur128OnDynamicProgrammes)
{
    // Differences come from the 0.1 LU bins where the gates cut and the percentiles fall, and from the two
    // interpolators' different filters; they are recorded for the record.
    const std::vector<std::pair<const char*, juce::AudioBuffer<float>>> cases = {
        { "noise and tones, seed 1", dynamicProgramme (1) },
        { "noise and tones, seed 99", dynamicProgramme (99) },
        { "tone steps of Tech 3342 case 4", toneSequence ({ { -50.0, 20.0 }, { -35.0, 20.0 }, { -20.0, 20.0 }, { -35.0, 20.0 }, { -50.0, 20.0 } }) },
        { "inter-sample peaks at fs/4 and 45 degrees", sine (12000.0, -3.0, 10.0, 2, testRate, 45.0) },
    };
    for (const auto& [name, programme] : cases)
    {
        SCOPED_TRACE (name);
        const auto meter = measure (programme);
        TruePeakMeter truePeak;
        const auto ours = Reference { integratedLoudness (*meter), loudnessRange (*meter), 20.0 * std::log10 (feed (truePeak, programme)) };
        const auto theirs = referenceMeter (programme);
        ::testing::Test::RecordProperty (std::string (name) + " dI/dLRA/dTP",
            std::to_string (ours.integratedLufs - theirs.integratedLufs) + "/" + std::to_string (ours.rangeLu - theirs.rangeLu) + "/" + std::to_string (ours.truePeakDbtp - theirs.truePeakDbtp));
        EXPECT_NEAR (ours.integratedLufs, theirs.integratedLufs, 0.05);
        EXPECT_NEAR (ours.rangeLu, theirs.rangeLu, 0.2);
        EXPECT_NEAR (ours.truePeakDbtp, theirs.truePeakDbtp, 0.15);
    }
}
} // namespace velmora
