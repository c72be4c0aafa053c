#pragma once

#include "dsp/ComplexFft.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <complex>
#include <memory>
#include <vector>

namespace velmora
{
/** What one analysis computes; the owning panel fills it before every call. */
struct SpectrumSettings
{
    /** 0: one output, the mean of the left and right power spectra; 1: mid (output 0) and side (output 1). */
    int channelMode = 0;
    /** Transform order, clamped to 10..15 (1024..32768 points). */
    int fftOrder = 13;
    /** 0: each point takes the largest bin of its own band; above 0: the band is widened to at least this many
        octaves around the point and the mean bin power is taken. */
    float bandwidthOctaves = 0.0f;
    /** Tilt added to every level in dB per octave, 0 dB at 1 kHz. */
    float slopeDbPerOctave = 0.0f;
    /** Time constant of the one-pole power smoothing in milliseconds; 0 or less turns smoothing off. */
    float smoothingMs = 0.0f;
    /** Sample rate of the pushed samples in Hz. */
    double sampleRate = 48000.0;
    /** Frequency of the first point in Hz. */
    float minFrequency = 20.0f;
    /** Frequency of the last point in Hz. */
    float maxFrequency = 20000.0f;
};

/**
    A smoothed spectrum in dB of the newest stereo samples, one value per logarithmically spaced display point.
    Each spectrum panel owns one. Buffers are sized only when the transform order or the point count changes, so a
    steady-state analysis allocates nothing of its own. Message thread.
*/
class SpectrumAnalyser
{
public:
    /** Input history per channel, in samples. */
    static constexpr int ringSize = 32768;
    /** Index mask of the rings. */
    static constexpr int ringMask = ringSize - 1;
    /** The smallest transform order (1024 points). */
    static constexpr int minOrder = 10;
    /** The largest transform order (32768 points): the whole ring. */
    static constexpr int maxOrder = 15;

    /** One output channel's result. */
    struct Output
    {
        /** Level in dB per point, tilt included; -200 dB plus the tilt is the floor. */
        std::vector<float> levelsDb;
        /** Smoothed power per point; negative while the point has no history. */
        std::vector<float> smoothedPower;
    };

    /** Zeroed rings, no transform yet, empty outputs. */
    SpectrumAnalyser();

    /** Appends count sample pairs to the input history, overwriting the oldest. Message thread. */
    void pushSamples (const float* left, const float* right, int count) noexcept;

    /** Analyses the newest samples into numPoints levels per output (numPoints below 2 counts as 2), point 0 at
        settings.minFrequency and the last at settings.maxFrequency. dtSeconds is the time since the previous call,
        for the smoothing. Message thread. */
    void analyse (const SpectrumSettings& settings, int numPoints, float dtSeconds);

    /** Order of the transform now built (N = 2^fftOrder real points); 0 before the first analysis. */
    int fftOrder = 0;
    /** Periodic Hann window of N points. */
    std::vector<float> window;
    /** Power per bin of channels A and B, N / 2 + 1 each; 1.0 is a full-scale sine on a bin. */
    std::array<std::vector<double>, 2> power;
    /** Output 0 (the mean, or mid) and output 1 (side); read numChannels of them after analyse. */
    std::array<Output, 2> outputs;
    /** How many outputs the last analysis filled: 1 or 2. */
    int numChannels = 1;

private:
    /** How one point reads the bins: interpolated between two bins, or the largest or the mean of a range. */
    struct PointReader
    {
        enum class Kind
        {
            interpolate,
            largest,
            mean
        };
        Kind kind = Kind::interpolate;
        int firstBin = 0;
        int lastBin = 0;
        double fraction = 0.0;
        double tiltDb = 0.0;
    };

    void prepare (const SpectrumSettings& settings, int numPoints);
    void mapPoints (const SpectrumSettings& settings, int numPoints);
    double readPoint (const PointReader& reader, const std::vector<double>& bins) const noexcept;

    /** Input history of the left channel, written through ringMask. */
    std::array<float, ringSize> leftRing {};
    /** Input history of the right channel, written through ringMask. */
    std::array<float, ringSize> rightRing {};
    /** Next write index into both rings. */
    int writePosition = 0;
    /** The complex transform of N / 2 points that computes each channel's real transform; null before the first
        analysis. */
    std::unique_ptr<ComplexFft> fft;
    /** Sum of the window, for the level scaling; 1 before the first analysis. */
    double windowSum = 1.0;
    /** Windowed channels A and B, N floats each, read by the transform as N / 2 complex values (even samples
        real, odd samples imaginary). */
    std::array<std::vector<float>, 2> windowed;
    /** The complex transform of one windowed channel, N / 2 values. */
    std::vector<std::complex<float>> halfSpectrum;
    /** exp (-2 pi i k / N) for k = 0 .. N / 2, which join the transforms of the even and odd samples. */
    std::vector<std::complex<double>> twiddles;
    /** Per point, where it reads the spectrum; rebuilt only when the settings that place the points change. */
    std::vector<PointReader> readers;
    SpectrumSettings mappedSettings;
    bool mappingValid = false;
};
} // namespace velmora
