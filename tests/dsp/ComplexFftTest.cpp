#include "dsp/ComplexFft.h"

#include "support/AllocationCounter.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <vector>

namespace velmora
{
namespace
{
    std::vector<std::complex<float>> noise (int n, int seed)
    {
        juce::Random random (seed);
        std::vector<std::complex<float>> points ((size_t)n);
        for (auto& z : points)
            z = { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };
        return points;
    }

    bool sameBits (const std::vector<std::complex<float>>& a, const std::vector<std::complex<float>>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (a[0])) == 0;
    }
} // namespace

// The spectrum's pictures were drawn from JUCE's transform; the same bits keep them the same.
TEST (ComplexFft, GivesJucesTransformBitForBitAtEveryOrder)
{
    for (int order = 0; order <= 14; ++order)
    {
        SCOPED_TRACE (order);
        const auto n = 1 << order;
        juce::dsp::FFT reference (order);
        ComplexFft fft (order);
        ASSERT_EQ (fft.getSize(), n);

        for (const auto seed : { 1, 2 })
        {
            const auto input = noise (n, seed + order);
            std::vector<std::complex<float>> expected ((size_t)n), actual ((size_t)n);
            reference.perform (input.data(), expected.data(), false);
            fft.perform (input.data(), actual.data());
            EXPECT_TRUE (sameBits (actual, expected));

            // In place, as the analyser may call it.
            auto inPlace = input;
            fft.perform (inPlace.data(), inPlace.data());
            EXPECT_TRUE (sameBits (inPlace, expected));
        }
    }
}

TEST (ComplexFft, TransformsAnImpulseAndATone)
{
    constexpr int order = 6;
    constexpr int n = 1 << order;
    ComplexFft fft (order);

    std::vector<std::complex<float>> points ((size_t)n);
    points[0] = 1.0f;
    fft.perform (points.data(), points.data());
    for (const auto& z : points)
        EXPECT_EQ (z, std::complex<float> (1.0f, 0.0f));

    // e^(2 pi i 5 k / n) lands whole in bin 5.
    for (int k = 0; k < n; ++k)
        points[(size_t)k] = std::polar (1.0f, juce::MathConstants<float>::twoPi * 5.0f * (float)k / (float)n);
    fft.perform (points.data(), points.data());
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR (std::abs (points[(size_t)k]), k == 5 ? (float)n : 0.0f, 1.0e-3f) << k;
}

TEST (ComplexFft, AllocatesNothingWhenItTransforms)
{
    ComplexFft fft (12);
    auto points = noise (fft.getSize(), 3);
    const test::ScopedAllocationCounter allocations;
    fft.perform (points.data(), points.data());
    EXPECT_EQ (allocations.count(), 0u);
}
} // namespace velmora
