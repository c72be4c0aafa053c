#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
/** The eight meters. The value is the "type" a Panel node stores and the order of the "+ PANEL" menu. */
enum class PanelType
{
    loudness,
    levels,
    history,
    spectrum,
    spectrogram,
    stereo,
    waveform,
    oscilloscope
};

/** True for each value PanelType names. Its switch lists every type without a default, so a type added to the enum
    and not here is a warning (-Wswitch; an error in the test build), and numPanelTypes follows the enum. */
constexpr bool isPanelType (PanelType type)
{
    switch (type)
    {
    case PanelType::loudness:
    case PanelType::levels:
    case PanelType::history:
    case PanelType::spectrum:
    case PanelType::spectrogram:
    case PanelType::stereo:
    case PanelType::waveform:
    case PanelType::oscilloscope:
        return true;
    }
    return false;
}

/** Number of panel types: ids 0..numPanelTypes - 1, which the catalogue's table holds in this order. */
constexpr int numPanelTypes = []
{
    int count = 0;
    while (isPanelType ((PanelType)count))
        ++count;
    return count;
}();

/** One option of a panel type: its state key ("a".."e"), menu label, choices in index order and default index. */
struct PanelOption
{
    /** Property key in the panel's node. */
    const char* key;
    /** The option's name in the menus. */
    const char* label;
    /** Choice labels; a stored value is an index into them. */
    juce::StringArray choices;
    /** Index of the choice a new panel starts with. */
    int defaultIndex;
};

/** Names one option of one panel type: its position in the type's option list (so its key: "a" for the first),
    with Choice the enum of its choices in index order. The catalogue's table is written with these, so the two
    cannot drift apart. */
template <typename Choice>
struct OptionId
{
    PanelType type;
    int index;
};

/** "Colour" of the Spectrum and of the Waveform. */
enum class ColourChoice
{
    byFrequency,
    byLevel,
    accent
};

/** "Slope" of the Spectrum and of the Spectrogram: the tilt added to the levels. */
enum class SlopeChoice
{
    dbPerOctave4_5,
    dbPerOctave3,
    flat
};

/** "Gain" of the Stereo panel and of the Oscilloscope. */
enum class GainChoice
{
    automatic,
    fixed
};

namespace loudnessOptions
{
    enum class Readout
    {
        shortTerm,
        momentary,
        integrated
    };
    enum class Target
    {
        none,
        minus14Lufs,
        minus16Lufs,
        minus23Lufs
    };
    constexpr OptionId<Readout> readout { PanelType::loudness, 0 };
    constexpr OptionId<Target> target { PanelType::loudness, 1 };
} // namespace loudnessOptions

namespace levelsOptions
{
    enum class Show
    {
        peakAndRms,
        peak,
        rms
    };
    enum class Look
    {
        ledSegments,
        smooth
    };
    enum class Range
    {
        db60,
        db48,
        db24
    };
    constexpr OptionId<Show> show { PanelType::levels, 0 };
    constexpr OptionId<Look> look { PanelType::levels, 1 };
    constexpr OptionId<Range> range { PanelType::levels, 2 };
} // namespace levelsOptions

namespace historyOptions
{
    enum class TimeSpan
    {
        seconds30,
        minute1,
        minutes3,
        minutes10
    };
    enum class Curves
    {
        shortTermAndMomentary,
        shortTerm,
        momentary
    };
    constexpr OptionId<TimeSpan> timeSpan { PanelType::history, 0 };
    constexpr OptionId<Curves> curves { PanelType::history, 1 };
} // namespace historyOptions

namespace spectrumOptions
{
    enum class Style
    {
        line,
        filled,
        bars,
        ledBars
    };
    enum class Speed
    {
        fast,
        medium,
        slow
    };
    enum class Channels
    {
        stereo,
        midSide
    };
    constexpr OptionId<Style> style { PanelType::spectrum, 0 };
    constexpr OptionId<ColourChoice> colour { PanelType::spectrum, 1 };
    constexpr OptionId<Speed> speed { PanelType::spectrum, 2 };
    constexpr OptionId<Channels> channels { PanelType::spectrum, 3 };
    constexpr OptionId<SlopeChoice> slope { PanelType::spectrum, 4 };
} // namespace spectrumOptions

namespace spectrogramOptions
{
    enum class Scroll
    {
        left,
        down
    };
    /** The opposite order to the Spectrum's "Speed". */
    enum class Speed
    {
        slow,
        medium,
        fast
    };
    enum class Range
    {
        db90,
        db60
    };
    constexpr OptionId<Scroll> scroll { PanelType::spectrogram, 0 };
    constexpr OptionId<Speed> speed { PanelType::spectrogram, 1 };
    constexpr OptionId<Range> range { PanelType::spectrogram, 2 };
    constexpr OptionId<SlopeChoice> slope { PanelType::spectrogram, 3 };
} // namespace spectrogramOptions

namespace stereoOptions
{
    enum class Display
    {
        dots,
        lines,
        flower
    };
    enum class Correlation
    {
        on,
        off
    };
    constexpr OptionId<Display> display { PanelType::stereo, 0 };
    constexpr OptionId<GainChoice> gain { PanelType::stereo, 1 };
    constexpr OptionId<Correlation> correlation { PanelType::stereo, 2 };
} // namespace stereoOptions

namespace waveformOptions
{
    enum class Layout
    {
        mono,
        stereoSplit,
        mirrored
    };
    enum class TimeSpan
    {
        seconds2,
        seconds4,
        seconds8,
        seconds16
    };
    constexpr OptionId<ColourChoice> colour { PanelType::waveform, 0 };
    constexpr OptionId<Layout> layout { PanelType::waveform, 1 };
    constexpr OptionId<TimeSpan> timeSpan { PanelType::waveform, 2 };
} // namespace waveformOptions

namespace oscilloscopeOptions
{
    enum class Window
    {
        ms5,
        ms10,
        ms20,
        ms50
    };
    enum class Channels
    {
        mono,
        leftAndRight
    };
    constexpr OptionId<Window> window { PanelType::oscilloscope, 0 };
    constexpr OptionId<Channels> channels { PanelType::oscilloscope, 1 };
    constexpr OptionId<GainChoice> gain { PanelType::oscilloscope, 2 };
} // namespace oscilloscopeOptions

/** Display name of a panel type ("Loudness", "Levels", ...); empty outside 0..7. Any thread. */
juce::String getPanelTypeName (int type);
/** Display name of a panel type. Any thread. */
inline juce::String getPanelTypeName (PanelType type)
{
    return getPanelTypeName ((int)type);
}

/** The options of a panel type in key order; one shared empty list outside 0..7. The lists are built once, on
    first use from any thread, and never change. Not for the audio thread (the first call allocates). */
const std::vector<PanelOption>& getPanelOptions (int type);
/** The options of a panel type in key order. */
inline const std::vector<PanelOption>& getPanelOptions (PanelType type)
{
    return getPanelOptions ((int)type);
}

/** The option an id names. */
template <typename Choice>
const PanelOption& getPanelOption (OptionId<Choice> option)
{
    return getPanelOptions (option.type)[(size_t)option.index];
}

/** The state key of the option an id names ("a".."e"). */
template <typename Choice>
const char* getOptionKey (OptionId<Choice> option)
{
    return getPanelOption (option).key;
}

/** The relative width a panel of this type starts with when the user adds one. Any thread. */
double defaultWeightFor (PanelType type);
} // namespace velmora
