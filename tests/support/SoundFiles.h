#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <vector>

namespace velmora::test
{
/** Writes audio into a file in any format libsndfile writes (format is its SF_FORMAT_ code), with the channel map
    (SF_CHANNEL_MAP_ positions) when one is given, and returns the file. */
inline juce::File writeSoundFile (const juce::File& file, int format, const juce::AudioBuffer<float>& audio, double rate,
    std::vector<int> channelMap = {})
{
    SF_INFO info {};
    info.samplerate = (int)rate;
    info.channels = audio.getNumChannels();
    info.format = format;
    auto* sound = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    EXPECT_NE (sound, nullptr) << file.getFileName() << ": " << sf_strerror (nullptr);
    if (sound == nullptr)
        return file;
    if (! channelMap.empty())
    {
        EXPECT_EQ (sf_command (sound, SFC_SET_CHANNEL_MAP_INFO, channelMap.data(), (int)(channelMap.size() * sizeof (int))), SF_TRUE)
            << file.getFileName();
    }
    std::vector<float> interleaved ((size_t)(audio.getNumSamples() * audio.getNumChannels()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved[(size_t)(i * audio.getNumChannels() + ch)] = audio.getSample (ch, i);
    sf_writef_float (sound, interleaved.data(), audio.getNumSamples());
    sf_close (sound);
    return file;
}
} // namespace velmora::test
