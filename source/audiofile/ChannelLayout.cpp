#include "audiofile/ChannelLayout.h"

#include <sndfile.h>

#include <algorithm>
#include <array>

namespace velmora
{
namespace
{
    // BS.1770's weight beside the listener, given to the back pair too (its angles alone would give it 1.0).
    constexpr double surroundWeight = 1.41;

    constexpr std::array<const char*, 10> speakerNames { "L", "R", "C", "LFE", "Ls", "Rs", "Lb", "Rb", "Lc", "Rc" };

    using S = Speaker;
    // The orders files without a channel map are usually written in: WAVE's for 5.1 and 7.1 (the masks ffmpeg and
    // sox give such files, and FLAC's fixed orders: the back pair before the side pair), 5.0 as 5.1 without its LFE.
    const std::vector<Speaker> usualFive { S::left, S::right, S::centre, S::leftSurround, S::rightSurround };
    const std::vector<Speaker> usualSix { S::left, S::right, S::centre, S::lfe, S::leftSurround, S::rightSurround };
    const std::vector<Speaker> usualEight { S::left, S::right, S::centre, S::lfe, S::leftBack, S::rightBack, S::leftSurround, S::rightSurround };

    // WAVE_FORMAT_EXTENSIBLE's speakers, one a bit from the lowest.
    constexpr std::array<int, 18> waveMaskPositions { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER,
        SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
        SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, SF_CHANNEL_MAP_REAR_CENTER, SF_CHANNEL_MAP_SIDE_LEFT, SF_CHANNEL_MAP_SIDE_RIGHT,
        SF_CHANNEL_MAP_TOP_CENTER, SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_CENTER,
        SF_CHANNEL_MAP_TOP_FRONT_RIGHT, SF_CHANNEL_MAP_TOP_REAR_LEFT, SF_CHANNEL_MAP_TOP_REAR_CENTER,
        SF_CHANNEL_MAP_TOP_REAR_RIGHT };

    // The orders that formats fix by the count, rows for 3 to 8 channels. FLAC's follows WAVE's; Vorbis (and Opus,
    // which shares its order) puts the centre between left and right and the LFE last. Their 7-channel orders
    // have a back centre, which is not placed.
    constexpr int l = SF_CHANNEL_MAP_LEFT, r = SF_CHANNEL_MAP_RIGHT, c = SF_CHANNEL_MAP_CENTER, lfe = SF_CHANNEL_MAP_LFE;
    constexpr int rl = SF_CHANNEL_MAP_REAR_LEFT, rr = SF_CHANNEL_MAP_REAR_RIGHT, rc = SF_CHANNEL_MAP_REAR_CENTER;
    constexpr int sl = SF_CHANNEL_MAP_SIDE_LEFT, sr = SF_CHANNEL_MAP_SIDE_RIGHT;
    using FixedOrders = std::array<std::array<int, 8>, 6>;
    constexpr FixedOrders flacOrders { { { l, r, c }, { l, r, rl, rr }, { l, r, c, rl, rr }, { l, r, c, lfe, rl, rr },
        { l, r, c, lfe, rc, sl, sr }, { l, r, c, lfe, rl, rr, sl, sr } } };
    constexpr FixedOrders vorbisOrders { { { l, c, r }, { l, r, rl, rr }, { l, c, r, rl, rr }, { l, c, r, rl, rr, lfe },
        { l, c, r, sl, sr, rc, lfe }, { l, c, r, sl, sr, rl, rr, lfe } } };

    std::vector<int> fixedOrder (const FixedOrders& orders, int numChannels)
    {
        if (numChannels < 3 || numChannels > 8)
            return {};
        const auto& row = orders[(size_t)(numChannels - 3)];
        return { row.begin(), row.begin() + numChannels };
    }

    /** The name of a position no speaker of a layout stands for (speakerAt gives none). */
    juce::String positionName (int position)
    {
        switch (position)
        {
        case SF_CHANNEL_MAP_MONO:
            return "mono";
        case SF_CHANNEL_MAP_REAR_CENTER:
            return "back centre";
        case SF_CHANNEL_MAP_TOP_CENTER:
            return "top centre";
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            return "top front left";
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            return "top front right";
        case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
            return "top front centre";
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return "top back left";
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return "top back right";
        case SF_CHANNEL_MAP_TOP_REAR_CENTER:
            return "top back centre";
        case SF_CHANNEL_MAP_AMBISONIC_B_W:
            return "ambisonic W";
        case SF_CHANNEL_MAP_AMBISONIC_B_X:
            return "ambisonic X";
        case SF_CHANNEL_MAP_AMBISONIC_B_Y:
            return "ambisonic Y";
        case SF_CHANNEL_MAP_AMBISONIC_B_Z:
            return "ambisonic Z";
        default:
            return "unassigned";
        }
    }

    // A rear pair is the surround pair of a 5.1 file (WAVE's "back", Apple's "surround") unless the file also has
    // side channels, as 7.1 has, which then are the surround pair.
    std::optional<Speaker> speakerAt (int position, bool hasSides)
    {
        switch (position)
        {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
            return S::left;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
            return S::right;
        case SF_CHANNEL_MAP_CENTER:
        case SF_CHANNEL_MAP_FRONT_CENTER:
            return S::centre;
        case SF_CHANNEL_MAP_LFE:
            return S::lfe;
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
            return S::leftOfCentre;
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
            return S::rightOfCentre;
        case SF_CHANNEL_MAP_SIDE_LEFT:
            return S::leftSurround;
        case SF_CHANNEL_MAP_SIDE_RIGHT:
            return S::rightSurround;
        case SF_CHANNEL_MAP_REAR_LEFT:
            return hasSides ? S::leftBack : S::leftSurround;
        case SF_CHANNEL_MAP_REAR_RIGHT:
            return hasSides ? S::rightBack : S::rightSurround;
        default:
            return std::nullopt;
        }
    }

    juce::String layoutName (const std::vector<Speaker>& speakers)
    {
        const auto lfeCount = (int)std::count (speakers.begin(), speakers.end(), S::lfe);
        return juce::String ((int)speakers.size() - lfeCount) + "." + juce::String (lfeCount);
    }
} // namespace

juce::String ChannelLayout::describeChannels() const
{
    juce::StringArray names;
    for (auto s : speakers)
        names.add (speakerNames[(size_t)s]);
    return names.joinIntoString (" ");
}

std::vector<double> ChannelLayout::loudnessWeights() const
{
    std::vector<double> weights;
    for (auto s : speakers)
    {
        const auto front = s == S::left || s == S::right || s == S::centre || s == S::leftOfCentre || s == S::rightOfCentre;
        weights.push_back (s == S::lfe ? 0.0 : (front ? 1.0 : surroundWeight));
    }
    return weights;
}

std::vector<int> positionsOfWaveMask (uint32_t mask)
{
    std::vector<int> positions;
    for (size_t bit = 0; bit < 32; ++bit)
        if ((mask >> bit) & 1u)
            positions.push_back (bit < waveMaskPositions.size() ? waveMaskPositions[bit] : SF_CHANNEL_MAP_INVALID);
    return positions;
}

std::optional<uint32_t> parseChannelMask (const juce::String& text)
{
    const auto trimmed = text.trim();
    const auto hex = trimmed.startsWithIgnoreCase ("0x");
    const auto digits = hex ? trimmed.substring (2) : trimmed;
    if (digits.isEmpty() || digits.length() > (hex ? 8 : 10) || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
        return std::nullopt;
    const auto value = hex ? digits.getHexValue64() : digits.getLargeIntValue();
    if (value > 0xffffffffLL)
        return std::nullopt;
    return (uint32_t)value;
}

std::optional<ChannelLayout> placeChannels (int numChannels, const std::vector<int>& map, int sndfileFormat, juce::String& error)
{
    ChannelLayout layout;
    auto positions = map;
    // A map of nothing but unassigned channels (a WAVE mask of 0) says no more than no map.
    if (std::all_of (positions.begin(), positions.end(), [] (int p)
            { return p == SF_CHANNEL_MAP_INVALID; }))
        positions.clear();
    if (positions.empty())
    {
        const auto container = sndfileFormat & SF_FORMAT_TYPEMASK, codec = sndfileFormat & SF_FORMAT_SUBMASK;
        if (container == SF_FORMAT_FLAC)
            positions = fixedOrder (flacOrders, numChannels);
        else if (container == SF_FORMAT_OGG && (codec == SF_FORMAT_VORBIS || codec == SF_FORMAT_OPUS))
            positions = fixedOrder (vorbisOrders, numChannels);
    }

    if (positions.empty())
    {
        const auto* usual = numChannels == 5 ? &usualFive : numChannels == 6 ? &usualSix
            : numChannels == 8                                               ? &usualEight
                                                                             : nullptr;
        if (usual == nullptr)
        {
            error = "it has " + juce::String (numChannels) + " channels and no channel map; without one only 5, 6 and 8 channels can be placed (5.0, 5.1, 7.1)";
            return std::nullopt;
        }
        layout.speakers = *usual;
        layout.assumed = true;
        layout.name = layoutName (layout.speakers);
        return layout;
    }

    const auto hasSides = std::any_of (positions.begin(), positions.end(), [] (int p)
        { return p == SF_CHANNEL_MAP_SIDE_LEFT || p == SF_CHANNEL_MAP_SIDE_RIGHT; });
    juce::StringArray names, misplaced;
    for (int c = 0; c < numChannels; ++c)
    {
        const auto position = c < (int)positions.size() ? positions[(size_t)c] : SF_CHANNEL_MAP_INVALID;
        const auto speaker = speakerAt (position, hasSides);
        const auto name = speaker ? juce::String (speakerNames[(size_t)*speaker]) : positionName (position);
        names.add (name);
        if (! speaker || std::find (layout.speakers.begin(), layout.speakers.end(), *speaker) != layout.speakers.end())
            misplaced.addIfNotAlreadyThere (name);
        else
            layout.speakers.push_back (*speaker);
    }
    if (! misplaced.isEmpty())
    {
        error = "its channels are " + names.joinIntoString (", ") + "; " + misplaced.joinIntoString (", ")
            + " cannot be placed (measured: L, R, C, Lc, Rc, LFE, Ls, Rs, Lb, Rb, each once)";
        return std::nullopt;
    }
    layout.name = layoutName (layout.speakers);
    return layout;
}
} // namespace velmora
