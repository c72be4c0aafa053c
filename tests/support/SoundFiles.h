#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace velmora::test
{
/** Gives a FLAC or Ogg (Vorbis, Opus) file that libsndfile wrote with its comment string `placeholder` the comment
    `entry` ("NAME=value") in its place. libsndfile writes comments of its own names only, "comment=" and the
    placeholder, which is as long as entry less those eight bytes: the bytes are replaced and an Ogg page's checksum
    made anew. */
inline void replaceComment (const juce::File& file, const std::string& placeholder, const std::string& entry)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    auto* data = static_cast<uint8_t*> (bytes.getData());
    auto* end = data + bytes.getSize();
    const auto old = "comment=" + placeholder;
    auto* at = std::search (data, end, old.begin(), old.end(), [] (uint8_t a, char b)
        { return std::tolower (a) == std::tolower ((unsigned char)b); });
    ASSERT_NE (at, end) << file.getFileName();
    ASSERT_EQ (old.size(), entry.size());
    std::copy (entry.begin(), entry.end(), at);

    const auto* pageTag = "OggS";
    if (std::memcmp (data, pageTag, 4) == 0)
    {
        auto* page = at;
        while (page > data && std::memcmp (page, pageTag, 4) != 0)
            --page;
        size_t length = 27 + page[26];
        for (int s = 0; s < page[26]; ++s)
            length += page[27 + s];
        std::memset (page + 22, 0, 4);
        uint32_t crc = 0; // Ogg's: polynomial 0x04c11db7, most significant bit first, no reflection
        for (size_t i = 0; i < length; ++i)
        {
            crc ^= (uint32_t)page[i] << 24;
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
        }
        for (int i = 0; i < 4; ++i)
            page[22 + i] = (uint8_t)(crc >> (8 * i));
    }
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
}

/** Writes audio into a file in any format libsndfile writes (format is its SF_FORMAT_ code), with the channel map
    (SF_CHANNEL_MAP_ positions) when one is given, and with the Vorbis comment `comment` ("NAME=value") in FLAC and
    Ogg when one is given; returns the file. */
inline juce::File writeSoundFile (const juce::File& file, int format, const juce::AudioBuffer<float>& audio, double rate,
    std::vector<int> channelMap = {}, const std::string& comment = {})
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
    const auto placeholder = comment.size() > 8 ? std::string (comment.size() - 8, 'x') : std::string();
    if (! placeholder.empty())
    {
        EXPECT_EQ (sf_set_string (sound, SF_STR_COMMENT, placeholder.c_str()), 0) << file.getFileName();
    }
    std::vector<float> interleaved ((size_t)(audio.getNumSamples() * audio.getNumChannels()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            interleaved[(size_t)(i * audio.getNumChannels() + ch)] = audio.getSample (ch, i);
    sf_writef_float (sound, interleaved.data(), audio.getNumSamples());
    sf_close (sound);
    if (! placeholder.empty())
        replaceComment (file, placeholder, comment);
    return file;
}
} // namespace velmora::test
