#pragma once

#include <cstdint>
#include <cstring>

namespace velmora
{
/** True for NaN and both infinities: the exponent bits are all set. */
inline bool isNonFinite (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u;
}

/** How many of the n samples are NaN or infinite. Allocates nothing: any thread, the audio thread included. */
inline int countNonFinite (const float* samples, int n) noexcept
{
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += isNonFinite (samples[i]) ? 1 : 0;
    return count;
}

/** Copies n samples, turning NaN and infinities into silence. */
inline void copyFinite (const float* in, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        out[i] = isNonFinite (in[i]) ? 0.0f : in[i];
}
} // namespace velmora
