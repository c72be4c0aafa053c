#include "processor/SampleRing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace velmora
{
namespace
{
    std::vector<float> ramp (int n, float start)
    {
        std::vector<float> v ((size_t)n);
        std::iota (v.begin(), v.end(), start);
        return v;
    }
} // namespace

TEST (SampleRing, AFullRingDropsTheNewestSamplesAndKeepsTheUnreadOnes)
{
    auto ring = std::make_unique<SampleRing>();
    const auto first = ramp (60000, 0.0f);
    const auto second = ramp (10000, 60000.0f);
    ring->write (first.data(), first.data(), 60000);
    ring->write (second.data(), second.data(), 10000);

    std::vector<float> left (SampleRing::capacity), right (SampleRing::capacity);
    const auto n = ring->read (left.data(), right.data(), SampleRing::capacity);
    ASSERT_EQ (n, SampleRing::capacity - 1) << "one slot stays free";
    for (int i = 0; i < n; ++i)
        ASSERT_EQ (left[(size_t)i], (float)i) << "the oldest samples come first, in order";
    EXPECT_EQ (ring->read (left.data(), right.data(), SampleRing::capacity), 0);
}

TEST (SampleRing, KeepsBothChannelsAlignedAcrossTheWrap)
{
    auto ring = std::make_unique<SampleRing>();
    std::vector<float> left (SampleRing::capacity), right (SampleRing::capacity);
    const auto filler = ramp (50000, 0.0f);
    ring->write (filler.data(), filler.data(), 50000);
    ASSERT_EQ (ring->read (left.data(), right.data(), SampleRing::capacity), 50000);

    const auto l = ramp (30000, 1.0f);
    const auto r = ramp (30000, -30000.0f);
    ring->write (l.data(), r.data(), 30000); // wraps past the end of the buffers
    ASSERT_EQ (ring->read (left.data(), right.data(), SampleRing::capacity), 30000);
    for (size_t i = 0; i < 30000; ++i)
    {
        ASSERT_EQ (left[i], l[i]);
        ASSERT_EQ (right[i], r[i]);
    }
}

TEST (SampleRing, HandsThePanelsOnlyFiniteSamplesOfSaneSize)
{
    // Case: written, read
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const std::vector<std::pair<float, float>> cases = {
        { 0.25f, 0.25f },
        { -1.5f, -1.5f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { inf, 0.0f },
        { -inf, 0.0f },
        { 1.0e30f, 1.0e6f },
        { -std::numeric_limits<float>::max(), -1.0e6f },
    };
    SampleRing ring;
    for (const auto& [written, expected] : cases)
    {
        SCOPED_TRACE (written);
        const float right = written * 0.5f;
        ring.write (&written, &right, 1);
        float outLeft = -7.0f, outRight = -7.0f;
        ASSERT_EQ (ring.read (&outLeft, &outRight, 1), 1);
        EXPECT_EQ (outLeft, expected);
        EXPECT_TRUE (std::isfinite (outRight));
    }
}
} // namespace velmora
