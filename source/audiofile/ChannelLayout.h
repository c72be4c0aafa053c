#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace velmora
{
/** The loudspeaker positions a file's channels can be measured at. */
enum class Speaker
{
    left,
    right,
    centre,
    lfe,
    leftSurround,
    rightSurround,
    leftBack,
    rightBack,
    leftOfCentre,
    rightOfCentre
};

/** Where each channel of a file plays, and what that arrangement is called ("5.1", "7.1"). */
struct ChannelLayout
{
    std::vector<Speaker> speakers;
    juce::String name;
    /** Set when the file has no channel map and the usual order for its count was assumed. */
    bool assumed = false;

    /** "L R C LFE Ls Rs". */
    juce::String describeChannels() const;
    /** Each channel's loudness weight: 1.0 for the front channels (L, R, C, Lc, Rc), 1.41 for the surround and the
        back pairs, 0 for the LFE. BS.1770 gives 1.41 beside the listener (60 to 120 degrees) and 1.0 further back;
        the back pair takes the surround pair's weight, as ffmpeg's loudness filter gives it. */
    std::vector<double> loudnessWeights() const;
};

/** Most channels measured: 7.1. */
constexpr int maxMeasuredChannels = 8;

/** The SF_CHANNEL_MAP_ positions a WAVE_FORMAT_EXTENSIBLE channel mask names, in the order of the channels it
    describes (lowest bit first), as libsndfile reports a WAV file's mask. A bit WAVE does not define gives
    SF_CHANNEL_MAP_INVALID. */
std::vector<int> positionsOfWaveMask (uint32_t mask);

/** The Vorbis comment in which a FLAC file (as ffmpeg writes one) or an Ogg file names a layout other than its
    format's own order for the count: a WAVE_FORMAT_EXTENSIBLE channel mask. */
constexpr const char* channelMaskComment = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK";

/** A channel mask written as that comment's value: "0x3F" or "63". nullopt for anything else. */
std::optional<uint32_t> parseChannelMask (const juce::String& text);

/**
    Places the channels of a file of 3 to 8 channels. map holds libsndfile's SF_CHANNEL_MAP_ position of each
    channel (for FLAC and Ogg, those of its channel mask comment), or is empty when the file has none; then the
    order that the format fixes (FLAC's, and Vorbis' for Ogg and Opus; sndfileFormat is the file's SF_FORMAT_ code)
    applies, and without one WAVE's usual order for 5, 6 and 8 channels is assumed. Returns nullopt with a reason in error (naming the channels) when a channel has no
    place or two share one.
*/
std::optional<ChannelLayout> placeChannels (int numChannels, const std::vector<int>& map, int sndfileFormat, juce::String& error);
} // namespace velmora
