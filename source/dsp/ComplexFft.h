#pragma once

#include <complex>
#include <vector>

namespace velmora
{
/**
    A forward complex FFT of 2^order points that gives, bit for bit, what the portable engine of juce::dsp::FFT
    gives (the one JUCE uses where no platform library is linked, as on Linux): the same factors (fours, then a
    two), the same twiddle table and the same arithmetic in the same order (where the compiler fuses no
    multiply-adds, as for x86-64 without -march; the test checks it), over split real and imaginary arrays.
    Keeping the bits keeps every picture drawn from a spectrum the same. Allocates only when built; one thread at a
    time.
*/
class ComplexFft
{
public:
    /** Builds the transform of 2^order points (order 0..24); allocates its tables and scratch here. */
    explicit ComplexFft (int order);

    /** The number of points, 2^order. */
    int getSize() const noexcept { return size; }

    /** Transforms getSize() points; input and output may be the same array. */
    void perform (const std::complex<float>* input, std::complex<float>* output) noexcept;

private:
    struct Pass
    {
        int radix = 0;
        int length = 0; // of each of the radix sub-transforms a butterfly joins
        int blocks = 0;
        size_t twiddles = 0; // offset of this pass's twiddles: radix - 1 runs of length values
    };

    int size = 1;
    std::vector<int> sourceOf; // the input point each output slot starts from
    std::vector<Pass> passes; // the deepest first
    std::vector<float> twiddleRe, twiddleIm;
    std::vector<float> re, im;
};
} // namespace velmora
