#include "dsp/TruePeakMeter.h"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMORA_X86 1
#endif

namespace velmora
{
namespace
{
    constexpr int halfWidth = 24; // taps reach 24 quarter-samples either side of the centre
    constexpr double windowHalfLength = 25.0; // the Hann window reaches zero one tap beyond the filter
    constexpr int reach = TruePeakMeter::numTaps - 1; // samples before an output that its taps read

    using TapLanes = std::array<std::array<std::array<float, 8>, TruePeakMeter::numTaps>, TruePeakMeter::numPhases>;

    // Every kernel computes, for outputs j = 0 .. count-1, the four phases
    //     y[p] = sum over k = 0..12 of taps[p][k] x base[j + 12 - k]
    // accumulated in float from 0 in tap order, and returns the largest |y|. Vector kernels run several outputs
    // side by side, so each output sees exactly the scalar sequence of roundings (no fused multiply-add).
    float peakScalar (const TapLanes& taps, const float* base, int first, int count, float peak) noexcept
    {
        for (int j = first; j < count; ++j)
        {
            const auto* x = base + j + reach;
            for (int p = 0; p < TruePeakMeter::numPhases; ++p)
            {
                float y = 0.0f;
                for (int k = 0; k < TruePeakMeter::numTaps; ++k)
                    y += taps[(size_t)p][(size_t)k][0] * x[-k];
                peak = std::max (peak, std::abs (y));
            }
        }
        return peak;
    }

#if VELMORA_X86
    float peakSse (const TapLanes& taps, const float* base, int count) noexcept
    {
        const auto absMask = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        auto peak = _mm_setzero_ps();
        int j = 0;
        for (; j + 4 <= count; j += 4)
        {
            const auto* x = base + j + reach;
            auto y0 = _mm_setzero_ps(), y1 = _mm_setzero_ps(), y2 = _mm_setzero_ps(), y3 = _mm_setzero_ps();
            for (int k = 0; k < TruePeakMeter::numTaps; ++k)
            {
                const auto v = _mm_loadu_ps (x - k);
                y0 = _mm_add_ps (y0, _mm_mul_ps (_mm_load_ps (taps[0][(size_t)k].data()), v));
                y1 = _mm_add_ps (y1, _mm_mul_ps (_mm_load_ps (taps[1][(size_t)k].data()), v));
                y2 = _mm_add_ps (y2, _mm_mul_ps (_mm_load_ps (taps[2][(size_t)k].data()), v));
                y3 = _mm_add_ps (y3, _mm_mul_ps (_mm_load_ps (taps[3][(size_t)k].data()), v));
            }
            peak = _mm_max_ps (peak, _mm_max_ps (_mm_max_ps (_mm_and_ps (y0, absMask), _mm_and_ps (y1, absMask)), _mm_max_ps (_mm_and_ps (y2, absMask), _mm_and_ps (y3, absMask))));
        }
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, peak);
        const auto vectorPeak = std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
        return peakScalar (taps, base, j, count, vectorPeak);
    }

    __attribute__ ((target ("avx"))) float peakAvx (const TapLanes& taps, const float* base, int count) noexcept
    {
        const auto absMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
        auto peak = _mm256_setzero_ps();
        int j = 0;
        for (; j + 8 <= count; j += 8)
        {
            const auto* x = base + j + reach;
            auto y0 = _mm256_setzero_ps(), y1 = _mm256_setzero_ps(), y2 = _mm256_setzero_ps(), y3 = _mm256_setzero_ps();
            for (int k = 0; k < TruePeakMeter::numTaps; ++k)
            {
                const auto v = _mm256_loadu_ps (x - k);
                y0 = _mm256_add_ps (y0, _mm256_mul_ps (_mm256_load_ps (taps[0][(size_t)k].data()), v));
                y1 = _mm256_add_ps (y1, _mm256_mul_ps (_mm256_load_ps (taps[1][(size_t)k].data()), v));
                y2 = _mm256_add_ps (y2, _mm256_mul_ps (_mm256_load_ps (taps[2][(size_t)k].data()), v));
                y3 = _mm256_add_ps (y3, _mm256_mul_ps (_mm256_load_ps (taps[3][(size_t)k].data()), v));
            }
            peak = _mm256_max_ps (peak, _mm256_max_ps (_mm256_max_ps (_mm256_and_ps (y0, absMask), _mm256_and_ps (y1, absMask)), _mm256_max_ps (_mm256_and_ps (y2, absMask), _mm256_and_ps (y3, absMask))));
        }
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, peak);
        _mm256_zeroupper();
        const auto vectorPeak = *std::max_element (lanes, lanes + 8);
        return peakScalar (taps, base, j, count, vectorPeak);
    }

    using PeakKernel = float (*) (const TapLanes&, const float*, int) noexcept;

    PeakKernel chooseKernel() noexcept
    {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx") ? peakAvx : peakSse;
    }

    const PeakKernel peakKernel = chooseKernel();

    float peakOf (const TapLanes& taps, const float* base, int count) noexcept
    {
        return peakKernel (taps, base, count);
    }
#else
    float peakOf (const TapLanes& taps, const float* base, int count) noexcept
    {
        return peakScalar (taps, base, 0, count, 0.0f);
    }
#endif
} // namespace

TruePeakMeter::TruePeakMeter()
{
    constexpr double pi = 3.14159265358979323846;
    for (int i = 0; i < numPhases * numTaps; ++i)
    {
        const auto c = i - halfWidth;
        const auto x = c * 0.25;
        const auto sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (pi * x) / (pi * x);
        const auto window = std::abs (c) > halfWidth ? 0.0 : 0.5 + 0.5 * std::cos (pi * c / windowHalfLength);
        const auto tap = (float)(sinc * window);
        taps[(size_t)(i % numPhases)][(size_t)(i / numPhases)] = tap;
        tapLanes[(size_t)(i % numPhases)][(size_t)(i / numPhases)].fill (tap);
    }
}

void TruePeakMeter::clear() noexcept
{
    for (auto& line : history)
        line.fill (0.0f);
    position = 0;
}

float TruePeakMeter::processChannel (const float* input, int numSamples, std::array<float, 2 * numTaps>& line) const noexcept
{
    // The first twelve outputs reach back into the delay line; a short scratch run joins the two. Later
    // outputs read the host's buffer directly.
    float joined[2 * reach] {};
    for (int i = 0; i < reach; ++i)
        joined[i] = line[(size_t)(position + 2 + i)];
    const auto head = std::min (numSamples, reach);
    std::copy (input, input + head, joined + reach);

    auto peak = peakOf (tapLanes, joined, head);
    if (numSamples > reach)
        peak = std::max (peak, peakOf (tapLanes, input, numSamples - reach));

    for (int i = std::max (0, numSamples - numTaps); i < numSamples; ++i)
    {
        const auto slot = (size_t)((position + 1 + i) % numTaps);
        line[slot] = line[slot + numTaps] = input[i];
    }
    return peak;
}

float TruePeakMeter::process (const float* left, const float* right, int numSamples) noexcept
{
    if (numSamples < 1)
        return 0.0f;

    auto peak = processChannel (left, numSamples, history[0]);
    if (right != nullptr)
        peak = std::max (peak, processChannel (right, numSamples, history[1]));
    position = (position + numSamples) % numTaps;
    return peak;
}
} // namespace velmora
