#pragma once

#include <array>

namespace velmora
{
/**
    Inter-sample peak estimate by 4x oversampling: a 4-phase, 13-tap polyphase interpolator built from a
    Hann-windowed sinc. Audio thread only; the meter lags its input by six samples.
*/
class TruePeakMeter
{
public:
    static constexpr int numPhases = 4;
    static constexpr int numTaps = 13;

    TruePeakMeter();

    /** Returns the largest absolute interpolated value of the block over the channels present (linear, 1.0 =
        full scale); right is null for a one-channel input. Audio thread. */
    float process (const float* left, const float* right, int numSamples) noexcept;

    /** Forgets the signal; the taps stay. */
    void clear() noexcept;

    /** taps[p][k] is tap k of phase p; tap 0 meets the newest sample. */
    std::array<std::array<float, numTaps>, numPhases> taps {};
    /** Per channel the last 13 input samples, stored twice (slots i and i + 13). */
    std::array<std::array<float, 2 * numTaps>, 2> history {};
    /** Slot of the newest sample in each channel's delay line, 0..12. */
    int position = 0;

private:
    float processChannel (const float* input, int numSamples, std::array<float, 2 * numTaps>& line) const noexcept;

    /** Each tap repeated across eight lanes, so vector kernels read it with one aligned load. */
    alignas (32) std::array<std::array<std::array<float, 8>, numTaps>, numPhases> tapLanes {};
};
} // namespace velmora
