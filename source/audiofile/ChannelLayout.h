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
    rightBack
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
    /** BS.1770's weight of each channel: 1.0 at the front, 1.41 around and behind, 0 for the LFE. */
    std::vector<double> loudnessWeights() const;
};

/** Most channels measured: 7.1. */
constexpr int maxMeasuredChannels = 8;

/**
    Places the channels of a file of 3 to 8 channels. map holds libsndfile's SF_CHANNEL_MAP_ position of each
    channel, or is empty when the file has none; then the order that the format fixes (FLAC's, and Vorbis' for
    Ogg and Opus; sndfileFormat is the file's SF_FORMAT_ code) applies, and without one the usual order for 5, 6
    and 8 channels is assumed. Returns nullopt with a reason in error (naming the channels) when a channel has no
    place or two share one.
*/
std::optional<ChannelLayout> placeChannels (int numChannels, const std::vector<int>& map, int sndfileFormat, juce::String& error);
} // namespace velmora
