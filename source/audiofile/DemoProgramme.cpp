#include "audiofile/DemoProgramme.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace velmora
{
namespace
{
    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    constexpr double beatsPerSecond = 2.0; // 120 BPM
    constexpr double barSeconds = 2.0;
    constexpr double peakTargetDbfs = -1.0;

    // Root and chord (semitones above the root) of each bar: Am, F, C, G.
    constexpr std::array<double, 4> barRootsHz { 55.0, 43.65, 65.41, 49.0 };
    constexpr std::array<std::array<int, 3>, 4> chordSteps { { { 12, 15, 19 }, { 12, 16, 19 }, { 12, 16, 19 }, { 12, 16, 19 } } };
    constexpr std::array<int, 8> leadSteps { 24, 27, 31, 36, 31, 27, 29, 31 };

    struct Section
    {
        double kick, snare, hats, bass, pad, lead;
    };

    // How loud each voice plays over the 30 s: intro, verse, chorus, breakdown, ending.
    Section sectionAt (double t)
    {
        if (t < 6.0)
            return { 0.0, 0.0, 0.25, 0.0, 0.35 * t / 6.0, 0.0 };
        if (t < 14.0)
            return { 0.8, 0.5, 0.35, 0.6, 0.35, 0.0 };
        if (t < 24.0)
            return { 1.0, 0.8, 0.5, 0.8, 0.45, 0.45 };
        if (t < 28.0)
            return { 0.0, 0.0, 0.0, 0.0, 0.5, 0.15 };
        return { t < 28.5 ? 1.0 : 0.0, 0.0, 0.0, 0.5, 0.3 * (30.0 - t) / 2.0, 0.0 };
    }

    double semitones (double hz, int steps)
    {
        return hz * std::pow (2.0, steps / 12.0);
    }

    class Noise
    {
    public:
        double next()
        {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) / 8388608.0 - 1.0;
        }

    private:
        uint32_t state = 0x5eed1234u;
    };
} // namespace

juce::AudioBuffer<float> makeDemoProgramme (double sampleRate)
{
    const auto numSamples = (int)std::lround (demoSeconds * sampleRate);
    juce::AudioBuffer<float> out (2, numSamples);
    Noise noise;
    double previousNoise = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        const auto s = sectionAt (t);
        const auto bar = (size_t)((int)(t / barSeconds) % 4);
        const auto beatTime = std::fmod (t, 1.0 / beatsPerSecond);
        const auto beat = (int)(t * beatsPerSecond) % 4;
        const auto eighthTime = std::fmod (t, 0.5 / beatsPerSecond);
        const auto eighth = (int)(t * beatsPerSecond * 2.0);

        // Kick: a falling sine on every beat.
        const auto kickPhase = twoPi * (50.0 * beatTime + 100.0 * (1.0 - std::exp (-beatTime * 25.0)) / 25.0);
        const auto kick = s.kick * 0.9 * std::exp (-beatTime * 9.0) * std::sin (kickPhase);

        // Snare on beats 2 and 4: a tone and a burst of noise.
        const auto white = noise.next();
        const auto snareEnv = (beat % 2 == 1) ? std::exp (-beatTime * 22.0) : 0.0;
        const auto snare = s.snare * snareEnv * (0.35 * std::sin (twoPi * 185.0 * beatTime) + 0.35 * white);

        // Hats on every eighth: differenced noise for a bright tick, alternating sides.
        const auto bright = white - previousNoise;
        previousNoise = white;
        const auto hat = s.hats * 0.18 * std::exp (-eighthTime * 60.0) * bright;
        const auto hatLeft = (eighth % 2 == 0) ? 0.8 : 0.45;

        // Bass: the bar's root with a few harmonics, re-struck on each eighth.
        const auto root = barRootsHz[bar];
        double bass = 0.0;
        for (int h = 1; h <= 4; ++h)
            bass += std::sin (twoPi * root * h * t) / h;
        bass *= s.bass * 0.32 * (0.55 + 0.45 * std::exp (-eighthTime * 8.0));

        // Pad: the bar's chord, detuned differently per side for width.
        double padLeft = 0.0, padRight = 0.0;
        for (auto step : chordSteps[bar])
        {
            const auto f = semitones (root * 2.0, step);
            padLeft += std::sin (twoPi * f * 1.002 * t);
            padRight += std::sin (twoPi * f * 0.998 * t + 0.7);
        }
        padLeft *= s.pad * 0.09;
        padRight *= s.pad * 0.09;

        // Lead: an arpeggio of square-ish notes on the eighths.
        const auto leadHz = semitones (root * 2.0, leadSteps[(size_t)(eighth % 8)]);
        const auto leadWave = std::sin (twoPi * leadHz * t) + std::sin (3.0 * twoPi * leadHz * t) / 3.0;
        const auto lead = s.lead * 0.16 * std::exp (-eighthTime * 4.0) * leadWave;

        const auto centre = kick + snare + bass;
        out.setSample (0, i, (float)(centre + hatLeft * hat + padLeft + 0.8 * lead));
        out.setSample (1, i, (float)(centre + (1.25 - hatLeft) * hat + padRight + 0.6 * lead));
    }

    const auto peak = out.getMagnitude (0, numSamples);
    if (peak > 0.0f)
        out.applyGain ((float)std::pow (10.0, peakTargetDbfs / 20.0) / peak);
    return out;
}
} // namespace velmora
