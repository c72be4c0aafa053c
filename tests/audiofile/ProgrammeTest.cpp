// The reading code's words for what a file holds, as the command-line tool and the app print them.
#include "audiofile/Programme.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora
{
TEST (Programme, DescribesALengthRoundedToWhatItShows)
{
    // Case: seconds, the words; each rounding edge is a length a header's sizes give (a frame short of the minute)
    struct Case
    {
        double seconds;
        const char* words;
    };
    constexpr Case cases[] = {
        { 21.04, "21.0 s" },
        { 59.96, "1 min 0.0 s" },
        { 61.26, "1 min 1.3 s" },
        { 599.97, "10 min 0.0 s" },
        { 600.0, "10 min 0.0 s" },
        { 3599.96, "1 h 0 min" },
        { 7199.0, "2 h 0 min" },
        { 22320.0, "6 h 12 min" },
        { INFINITY, "an unknown length" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        EXPECT_EQ (describeDuration (c.seconds), juce::String (c.words));
    }
}
} // namespace velmora
