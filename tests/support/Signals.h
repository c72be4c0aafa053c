#pragma once

#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::test
{
constexpr double testRate = 48000.0;

inline int samplesFor (double seconds, double rate)
{
    return (int)std::lround (seconds * rate);
}

/** A sine of the amplitude in dBFS (peak), in every channel. */
inline juce::AudioBuffer<float> sine (double frequencyHz, double peakDbfs, double seconds, int channels = 2,
    double rate = testRate, double phaseDegrees = 0.0)
{
    juce::AudioBuffer<float> buffer (channels, samplesFor (seconds, rate));
    const auto amplitude = std::pow (10.0, peakDbfs / 20.0);
    const auto phase = phaseDegrees * juce::MathConstants<double>::pi / 180.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v = (float)(amplitude * std::sin (juce::MathConstants<double>::twoPi * frequencyHz * i / rate + phase));
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, v);
    }
    return buffer;
}

/** count samples of a sine of linear peak amplitude, taken from a tone that started firstSample samples before
    them (so that blocks made one after another join without a jump), with a starting phase in radians. */
inline std::vector<float> sineSamples (double frequencyHz, float amplitude, int count, double rate = testRate,
    double phaseRadians = 0.0, juce::int64 firstSample = 0)
{
    std::vector<float> samples ((size_t)count);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (float)std::sin (juce::MathConstants<double>::twoPi * frequencyHz * (double)(firstSample + (juce::int64)i) / rate + phaseRadians);
    return samples;
}

/** The same sine as sineSamples in every channel of a buffer. */
inline juce::AudioBuffer<float> sineBlock (double frequencyHz, float amplitude, int numSamples, juce::int64 firstSample = 0,
    int channels = 2, double rate = testRate)
{
    const auto samples = sineSamples (frequencyHz, amplitude, numSamples, rate, 0.0, firstSample);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom (ch, 0, samples.data(), numSamples);
    return buffer;
}

inline juce::AudioBuffer<float> silence (double seconds, int channels = 2, double rate = testRate)
{
    juce::AudioBuffer<float> buffer (channels, samplesFor (seconds, rate));
    buffer.clear();
    return buffer;
}

/** Uniform white noise of the peak level in dBFS from a seeded generator, independent per channel. */
inline juce::AudioBuffer<float> noise (uint32_t seed, double peakDbfs, double seconds, int channels = 2, double rate = testRate)
{
    juce::AudioBuffer<float> buffer (channels, samplesFor (seconds, rate));
    const auto amplitude = std::pow (10.0, peakDbfs / 20.0);
    auto state = seed * 2654435761u + 1u;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            state = state * 1664525u + 1013904223u;
            buffer.setSample (ch, i, (float)(amplitude * ((state >> 8) / 8388608.0 - 1.0)));
        }
    return buffer;
}

/** a followed by b; both must have the same channel count. */
inline juce::AudioBuffer<float> join (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> out (a.getNumChannels(), a.getNumSamples() + b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
    {
        out.copyFrom (ch, 0, a, ch, 0, a.getNumSamples());
        out.copyFrom (ch, a.getNumSamples(), b, ch, 0, b.getNumSamples());
    }
    return out;
}

/** Raises the start of the buffer from silence with a raised-cosine ramp. */
inline void fadeIn (juce::AudioBuffer<float>& buffer, double seconds, double rate = testRate)
{
    const auto n = std::min (buffer.getNumSamples(), samplesFor (seconds, rate));
    for (int i = 0; i < n; ++i)
    {
        const auto gain = (float)(0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * i / n));
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.setSample (ch, i, buffer.getSample (ch, i) * gain);
    }
}

/** Scales one channel by a gain in dB. */
inline void applyGainDb (juce::AudioBuffer<float>& buffer, int channel, double gainDb)
{
    buffer.applyGain (channel, 0, buffer.getNumSamples(), (float)std::pow (10.0, gainDb / 20.0));
}

/** Feeds a buffer to the loudness meter in host-sized blocks; one channel measures as mono. */
inline void feed (LoudnessMeter& meter, const juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        meter.process (buffer.getReadPointer (0, start),
            buffer.getNumChannels() > 1 ? buffer.getReadPointer (1, start) : nullptr, n);
    }
}

/** Feeds a buffer to the true-peak meter in host-sized blocks and returns the largest block peak. */
inline float feed (TruePeakMeter& meter, const juce::AudioBuffer<float>& buffer, int blockSize = 512)
{
    float peak = 0.0f;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        peak = std::max (peak, meter.process (buffer.getReadPointer (0, start), buffer.getNumChannels() > 1 ? buffer.getReadPointer (1, start) : nullptr, n));
    }
    return peak;
}
} // namespace velmora::test
