#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace velmora
{
/** Length of the demo programme in seconds. */
constexpr double demoSeconds = 30.0;

/** A deterministic stereo programme of music-like material (drums, bass, chords, a lead) with a quiet intro, a
    verse, a loud chorus and a breakdown, so every meter has something to show. */
juce::AudioBuffer<float> makeDemoProgramme (double sampleRate = 48000.0);
} // namespace velmora
