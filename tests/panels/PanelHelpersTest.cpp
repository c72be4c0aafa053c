#include "panels/PanelHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace velmora
{
namespace
{
    constexpr float infinity = std::numeric_limits<float>::infinity();

    /** Magnitude of the filter's response at frequency f. */
    double magnitudeAt (const Biquad& q, double frequencyHz, double sampleRate)
    {
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / sampleRate);
        return std::abs ((q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z));
    }
} // namespace

TEST (PanelHelpers, LevelsInDecibelsWithNoValueBelowTheFloor)
{
    EXPECT_FLOAT_EQ (gainToDb (1.0f), 0.0f);
    EXPECT_NEAR (gainToDb (0.5f), -6.0206f, 1.0e-4f);
    EXPECT_EQ (gainToDb (1.0e-9f), -infinity);
    EXPECT_EQ (gainToDb (-1.0f), -infinity);
    EXPECT_NEAR (powerToDb (0.5), -3.0103f, 1.0e-4f);
    EXPECT_NEAR (powerToDb (2.0e-14), -136.99f, 1.0e-2f);
    EXPECT_EQ (powerToDb (1.0e-14), -infinity);
}

TEST (PanelHelpers, NormalisesIntoTheUnitRange)
{
    EXPECT_FLOAT_EQ (normaliseToRange (-30.0f, -60.0f, 0.0f), 0.5f);
    EXPECT_FLOAT_EQ (normaliseToRange (6.0f, -60.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ (normaliseToRange (-90.0f, -60.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (normaliseToRange (-infinity, -60.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ (normaliseToRange (std::nanf (""), -60.0f, 0.0f), 0.0f);
}

TEST (PanelHelpers, FormatsOneDecimalOrThePlaceholder)
{
    EXPECT_EQ (formatDb (-14.04f, 1), "-14.0");
    EXPECT_EQ (formatDb (-199.9f, 1), "-199.9");
    EXPECT_EQ (formatDb (-200.0f, 1), noValueText());
    EXPECT_EQ (formatDb (-infinity, 1), noValueText());
    EXPECT_EQ (formatDb (std::nanf (""), 1), noValueText());
    EXPECT_EQ (noValueText(), juce::String::fromUTF8 ("\xe2\x80\x94"));
}

TEST (PanelHelpers, FrequencyAxisIsLogarithmic)
{
    const juce::Rectangle<float> area (10.0f, 0.0f, 300.0f, 50.0f);
    EXPECT_FLOAT_EQ (frequencyToX (20.0f, area, 20.0f, 20000.0f), 10.0f);
    EXPECT_FLOAT_EQ (frequencyToX (20000.0f, area, 20.0f, 20000.0f), 310.0f);
    EXPECT_NEAR (frequencyToX (632.456f, area, 20.0f, 20000.0f), 160.0f, 1.0e-3f); // geometric middle
}

TEST (PanelHelpers, FiltersAreButterworthSectionsAtTheirCutOff)
{
    constexpr double rate = 48000.0;
    const auto low = lowPassBiquad (1000.0, rate);
    const auto high = highPassBiquad (1000.0, rate);

    EXPECT_NEAR (magnitudeAt (low, 0.0, rate), 1.0, 1.0e-9);
    EXPECT_NEAR (magnitudeAt (low, 1000.0, rate), std::sqrt (0.5), 1.0e-3);
    EXPECT_LT (magnitudeAt (low, 10000.0, rate), 0.02);
    EXPECT_NEAR (magnitudeAt (high, rate / 2.0, rate), 1.0, 1.0e-9);
    EXPECT_NEAR (magnitudeAt (high, 1000.0, rate), std::sqrt (0.5), 1.0e-3);
    EXPECT_LT (magnitudeAt (high, 100.0, rate), 0.02);
    EXPECT_EQ (low.z1, 0.0);
    EXPECT_EQ (high.z2, 0.0);
}
} // namespace velmora
