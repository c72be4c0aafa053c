#include "dsp/ComplexFft.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace velmora
{
namespace
{
    struct Factor
    {
        int radix, length;
    };

    // As many fours as divide the size, then a two: the order the portable engine takes them in.
    std::vector<Factor> factorsOf (int n)
    {
        std::vector<Factor> factors;
        while (n > 1)
        {
            const auto radix = n % 4 == 0 ? 4 : 2;
            n /= radix;
            factors.push_back ({ radix, n });
        }
        return factors;
    }

    // The engine's table, built the same way: a quarter from cos and sin, the rest by symmetry (including its
    // overwriting the middle entry with its own conjugate).
    std::vector<std::complex<float>> twiddleTable (int n)
    {
        std::vector<std::complex<float>> table ((size_t)n);
        const auto factor = -2.0 * juce::MathConstants<double>::pi / (double)n;
        const auto fromPhase = [&] (int i)
        {
            const auto phase = i * factor;
            table[(size_t)i] = { (float)std::cos (phase), (float)std::sin (phase) };
        };

        if (n <= 4)
        {
            for (int i = 0; i < n; ++i)
                fromPhase (i);
            return table;
        }

        for (int i = 0; i < n / 4; ++i)
            fromPhase (i);
        for (int i = n / 4; i < n / 2; ++i)
        {
            const auto other = table[(size_t)(i - n / 4)];
            table[(size_t)i] = { other.imag(), -other.real() };
        }
        table[(size_t)n / 2] = { -1.0f, 0.0f };
        for (int i = n / 2; i < n; ++i)
            table[(size_t)i] = std::conj (table[(size_t)(n / 2 - (i - n / 2))]);
        return table;
    }

    // Where the engine's recursion copies each input point before the first butterflies.
    void mapSources (const std::vector<Factor>& factors, size_t level, int input, int output, int stride,
        std::vector<int>& sourceOf)
    {
        const auto factor = factors[level];
        if (factor.length == 1)
        {
            for (int k = 0; k < factor.radix; ++k)
                sourceOf[(size_t)(output + k)] = input + k * stride;
            return;
        }
        for (int i = 0; i < factor.radix; ++i)
            mapSources (factors, level + 1, input + stride * i, output + i * factor.length, stride * factor.radix, sourceOf);
    }

    // Each product is written as std::complex<float> multiplies finite values (ac - bd, ad + bc), without its
    // check for NaN results, and each sum in the engine's order. Every quarter comes in as its own restricted
    // pointer, which is what lets the compiler vectorise the loop.
    void butterfly4 (int m, float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
        float* __restrict r2, float* __restrict i2, float* __restrict r3, float* __restrict i3,
        const float* __restrict w1r, const float* __restrict w1i, const float* __restrict w2r,
        const float* __restrict w2i, const float* __restrict w3r, const float* __restrict w3i) noexcept
    {
        for (int j = 0; j < m; ++j)
        {
            const auto s0r = r1[j] * w1r[j] - i1[j] * w1i[j];
            const auto s0i = r1[j] * w1i[j] + i1[j] * w1r[j];
            const auto s1r = r2[j] * w2r[j] - i2[j] * w2i[j];
            const auto s1i = r2[j] * w2i[j] + i2[j] * w2r[j];
            const auto s2r = r3[j] * w3r[j] - i3[j] * w3i[j];
            const auto s2i = r3[j] * w3i[j] + i3[j] * w3r[j];
            const auto s3r = s0r + s2r;
            const auto s3i = s0i + s2i;
            const auto s4r = s0r - s2r;
            const auto s4i = s0i - s2i;
            const auto s5r = r0[j] - s1r;
            const auto s5i = i0[j] - s1i;
            const auto d0r = r0[j] + s1r;
            const auto d0i = i0[j] + s1i;
            r2[j] = d0r - s3r;
            i2[j] = d0i - s3i;
            r0[j] = d0r + s3r;
            i0[j] = d0i + s3i;
            r1[j] = s5r + s4i;
            i1[j] = s5i - s4r;
            r3[j] = s5r - s4i;
            i3[j] = s5i + s4r;
        }
    }

    void butterfly2 (int m, float* __restrict r0, float* __restrict i0, float* __restrict r1, float* __restrict i1,
        const float* __restrict wr, const float* __restrict wi) noexcept
    {
        for (int j = 0; j < m; ++j)
        {
            const auto sr = r1[j] * wr[j] - i1[j] * wi[j];
            const auto si = r1[j] * wi[j] + i1[j] * wr[j];
            r1[j] = r0[j] - sr;
            i1[j] = i0[j] - si;
            r0[j] = r0[j] + sr;
            i0[j] = i0[j] + si;
        }
    }
} // namespace

ComplexFft::ComplexFft (int order)
    : size (1 << juce::jlimit (0, 24, order))
    , sourceOf ((size_t)size, 0)
    , re ((size_t)size)
    , im ((size_t)size)
{
    const auto factors = factorsOf (size);
    if (factors.empty())
        return;

    mapSources (factors, 0, 0, 0, 1, sourceOf);

    const auto table = twiddleTable (size);
    int stride = 1;
    std::vector<Pass> topFirst;
    for (const auto& factor : factors)
    {
        Pass pass;
        pass.radix = factor.radix;
        pass.length = factor.length;
        pass.blocks = stride;
        pass.twiddles = twiddleRe.size();
        for (int q = 1; q < factor.radix; ++q)
        {
            for (int j = 0; j < factor.length; ++j)
            {
                const auto w = table[(size_t)(q * j * stride)];
                twiddleRe.push_back (w.real());
                twiddleIm.push_back (w.imag());
            }
        }
        topFirst.push_back (pass);
        stride *= factor.radix;
    }
    passes.assign (topFirst.rbegin(), topFirst.rend());
}

void ComplexFft::perform (const std::complex<float>* input, std::complex<float>* output) noexcept
{
    const auto n = (size_t)size;
    for (size_t k = 0; k < n; ++k)
    {
        const auto z = input[sourceOf[k]];
        re[k] = z.real();
        im[k] = z.imag();
    }

    for (const auto& pass : passes)
    {
        const auto m = pass.length;
        const auto* wr = twiddleRe.data() + pass.twiddles;
        const auto* wi = twiddleIm.data() + pass.twiddles;
        const auto blockSize = (size_t)(pass.radix * m);
        for (size_t b = 0; b < (size_t)pass.blocks; ++b)
        {
            auto* r = re.data() + b * blockSize;
            auto* i = im.data() + b * blockSize;
            if (pass.radix == 4)
                butterfly4 (m, r, i, r + m, i + m, r + 2 * m, i + 2 * m, r + 3 * m, i + 3 * m, wr, wi, wr + m, wi + m,
                    wr + 2 * m, wi + 2 * m);
            else
                butterfly2 (m, r, i, r + m, i + m, wr, wi);
        }
    }

    for (size_t k = 0; k < n; ++k)
        output[k] = { re[k], im[k] };
}
} // namespace velmora
