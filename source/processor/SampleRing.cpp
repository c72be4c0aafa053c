#include "processor/SampleRing.h"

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

int SampleRing::read (float* leftOut, float* rightOut, int maxSamples) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (maxSamples, start1, size1, start2, size2);
    if (size1 > 0)
    {
        std::copy (left.data() + start1, left.data() + start1 + size1, leftOut);
        std::copy (right.data() + start1, right.data() + start1 + size1, rightOut);
    }
    if (size2 > 0)
    {
        std::copy (left.data() + start2, left.data() + start2 + size2, leftOut + size1);
        std::copy (right.data() + start2, right.data() + start2 + size2, rightOut + size1);
    }
    fifo.finishedRead (size1 + size2);
    return size1 + size2;
}
} // namespace velmora
