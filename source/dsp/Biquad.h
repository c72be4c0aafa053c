#pragma once

namespace velmora
{
/** A second-order section in transposed direct form II; a0 is normalised to 1. The default is the identity. */
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    /** Filters one sample and returns the output. */
    double process (double x) noexcept
    {
        const auto y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /** Forgets the signal; the coefficients stay. */
    void clear() noexcept { z1 = z2 = 0.0; }
};
} // namespace velmora
