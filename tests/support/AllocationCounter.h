#pragma once

#include <cstddef>

namespace velmora::test
{
/** Counts heap allocations made on the calling thread while armed; the test binary replaces operator new. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    /** Allocations on this thread since construction. */
    size_t count() const;

private:
    size_t startCount;
};
} // namespace velmora::test
