#include "processor/SampleRing.h"

#include "dsp/NonFinite.h"

#include <algorithm>

namespace velmora
{
SampleRing::SampleRing()
    : left ((size_t)capacity, 0.0f)
    , right ((size_t)capacity, 0.0f)
{
}

void SampleRing::write (const float* leftIn, const float* rightIn, int n) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (n, start1, size1, start2, size2);
    if (size1 > 0)
    {
        std::copy (leftIn, leftIn + size1, left.data() + start1);
        std::copy (rightIn, rightIn + size1, right.data() + start1);
    }
    if (size2 > 0)
    {
        std::copy (leftIn + size1, leftIn + size1 + size2, left.data() + start2);
        std::copy (rightIn + size1, rightIn + size1 + size2, right.data() + start2);
    }
    fifo.finishedWrite (size1 + size2);
}

namespace
{
    // Every panel analyses what it reads; a NaN or an infinity would stay in its filters, sums and smoothing for
    // good, and a magnitude beyond about 1e19 overflows their squares in float. Nothing real lies above +120 dBFS.
    constexpr float readLimit = 1.0e6f;

    void copyForPanels (const float* in, float* out, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            out[i] = isNonFinite (in[i]) ? 0.0f : std::clamp (in[i], -readLimit, readLimit);
    }
} // namespace

int SampleRing::read (float* leftOut, float* rightOut, int maxSamples) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (maxSamples, start1, size1, start2, size2);
    if (size1 > 0)
    {
        copyForPanels (left.data() + start1, leftOut, size1);
        copyForPanels (right.data() + start1, rightOut, size1);
    }
    if (size2 > 0)
    {
        copyForPanels (left.data() + start2, leftOut + size1, size2);
        copyForPanels (right.data() + start2, rightOut + size1, size2);
    }
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
} // namespace velmora
