#include "dsp/KWeighting.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora
{
namespace
{
    // BS.1770 K-weighting, expressed as analogue prototypes so any sample rate gets the same curve.
    constexpr double shelfPiF0 = 5284.078578647628; // pi x 1681.974450955533 Hz
    constexpr double shelfGainExponent = 0.19999219269866736; // 3.999843853973347 dB / 20
    constexpr double shelfVbExponent = 0.4996667741545416;
    constexpr double shelfQ = 0.7071752369554196;
    constexpr double highPassPiF0 = 119.8061151453059; // pi x 38.13547087602444 Hz
    constexpr double highPassQ = 0.5003270373238773;

    double filterMono (std::array<Biquad, 4>& f, const float* left, int n, double energy) noexcept
    {
        auto& s1 = f[0];
        auto& s2 = f[2];
        for (int i = 0; i < n; ++i)
        {
            const auto w = s2.process (s1.process ((double)left[i]));
            energy += w * w;
        }
        return energy;
    }

    double filterStereo (std::array<Biquad, 4>& f, const float* left, const float* right, int n, double energy) noexcept
    {
#if defined(__SSE2__)
        // Both channels share coefficients, so one SSE2 lane per channel runs the same double arithmetic in the
        // same order as the scalar filters: the results are bit-identical.
        const auto b0 = _mm_set1_pd (f[0].b0), b1 = _mm_set1_pd (f[0].b1), b2 = _mm_set1_pd (f[0].b2);
        const auto a1 = _mm_set1_pd (f[0].a1), a2 = _mm_set1_pd (f[0].a2);
        const auto c0 = _mm_set1_pd (f[2].b0), c1 = _mm_set1_pd (f[2].b1), c2 = _mm_set1_pd (f[2].b2);
        const auto d1 = _mm_set1_pd (f[2].a1), d2 = _mm_set1_pd (f[2].a2);
        auto z1 = _mm_set_pd (f[1].z1, f[0].z1), z2 = _mm_set_pd (f[1].z2, f[0].z2);
        auto u1 = _mm_set_pd (f[3].z1, f[2].z1), u2 = _mm_set_pd (f[3].z2, f[2].z2);
        auto e = _mm_set_sd (energy);

        for (int i = 0; i < n; ++i)
        {
            const auto x = _mm_set_pd ((double)right[i], (double)left[i]);
            const auto y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
            z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
            z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
            const auto w = _mm_add_pd (_mm_mul_pd (c0, y), u1);
            u1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (c1, y), _mm_mul_pd (d1, w)), u2);
            u2 = _mm_sub_pd (_mm_mul_pd (c2, y), _mm_mul_pd (d2, w));
            const auto sq = _mm_mul_pd (w, w);
            e = _mm_add_sd (e, _mm_add_sd (sq, _mm_unpackhi_pd (sq, sq)));
        }

        alignas (16) double lo[2], hi[2];
        _mm_store_pd (lo, z1);
        _mm_store_pd (hi, z2);
        f[0].z1 = lo[0], f[1].z1 = lo[1], f[0].z2 = hi[0], f[1].z2 = hi[1];
        _mm_store_pd (lo, u1);
        _mm_store_pd (hi, u2);
        f[2].z1 = lo[0], f[3].z1 = lo[1], f[2].z2 = hi[0], f[3].z2 = hi[1];
        return _mm_cvtsd_f64 (e);
#else
        for (int i = 0; i < n; ++i)
        {
            const auto wl = f[2].process (f[0].process ((double)left[i]));
            const auto wr = f[3].process (f[1].process ((double)right[i]));
            energy += wl * wl + wr * wr;
        }
        return energy;
#endif
    }
} // namespace

void designKWeighting (std::array<Biquad, 4>& filters, double fs)
{
    {
        const auto k = std::tan (shelfPiF0 / fs);
        const auto vh = std::pow (10.0, shelfGainExponent);
        const auto vb = std::pow (vh, shelfVbExponent);
        const auto a0 = 1.0 + k / shelfQ + k * k;
        Biquad shelf;
        shelf.b0 = (vh + vb * k / shelfQ + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / shelfQ + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / shelfQ + k * k) / a0;
        filters[0] = filters[1] = shelf;
    }
    {
        const auto k = std::tan (highPassPiF0 / fs);
        const auto a0 = 1.0 + k / highPassQ + k * k;
        Biquad highPass;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / highPassQ + k * k) / a0;
        filters[2] = filters[3] = highPass;
    }
}

double kWeightedEnergy (std::array<Biquad, 4>& filters, const float* left, const float* right, int numSamples, double energy) noexcept
{
    return right != nullptr ? filterStereo (filters, left, right, numSamples, energy) : filterMono (filters, left, numSamples, energy);
}
} // namespace velmora
