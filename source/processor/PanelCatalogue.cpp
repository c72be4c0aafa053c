#include "processor/PanelCatalogue.h"

#include <array>

namespace velmora
{
namespace
{
    constexpr std::array<const char*, numPanelTypes> typeNames {
        "Loudness", "Levels", "Loudness history", "Spectrum", "Spectrogram", "Stereo", "Waveform", "Oscilloscope"
    };

    constexpr int maxChoices = 4;

    /** One row of the option schema; unused choice slots stay null. */
    struct OptionRow
    {
        int type;
        const char* key;
        const char* label;
        std::array<const char*, maxChoices> choices;
        int defaultIndex;
    };

    constexpr OptionRow optionRows[] = {
        { 0, "a", "Readout", { "Short-term", "Momentary", "Integrated" }, 0 },
        { 0, "b", "Target", { "None", "-14 LUFS (Spotify, YouTube)", "-16 LUFS (Apple Music)", "-23 LUFS (EBU R128)" }, 1 },
        { 1, "a", "Show", { "Peak + RMS", "Peak", "RMS" }, 0 },
        { 1, "b", "Look", { "LED segments", "Smooth" }, 0 },
        { 1, "c", "Range", { "60 dB", "48 dB", "24 dB" }, 0 },
        { 2, "a", "Time span", { "30 s", "1 min", "3 min", "10 min" }, 1 },
        { 2, "b", "Curves", { "Short-term + momentary", "Short-term", "Momentary" }, 0 },
        { 3, "a", "Style", { "Line", "Filled", "Bars (1/3 octave)", "LED bars" }, 1 },
        { 3, "b", "Colour", { "By frequency", "By level", "Accent" }, 0 },
        { 3, "c", "Speed", { "Fast", "Medium", "Slow" }, 1 },
        { 3, "d", "Channels", { "Stereo", "Mid / Side" }, 0 },
        { 3, "e", "Slope", { "4.5 dB/oct", "3 dB/oct", "0 dB/oct" }, 0 },
        { 4, "a", "Scroll", { "Scrolls left", "Scrolls down" }, 0 },
        { 4, "b", "Speed", { "Slow", "Medium", "Fast" }, 1 },
        { 4, "c", "Range", { "90 dB", "60 dB" }, 0 },
        { 4, "d", "Slope", { "4.5 dB/oct", "3 dB/oct", "0 dB/oct" }, 0 },
        { 5, "a", "Display", { "Dots", "Lines", "Flower" }, 0 },
        { 5, "b", "Gain", { "Auto", "Fixed" }, 0 },
        { 5, "c", "Correlation", { "On", "Off" }, 0 },
        { 6, "a", "Colour", { "By frequency", "By level", "Accent" }, 0 },
        { 6, "b", "Layout", { "Mono", "Stereo split", "Mirrored" }, 0 },
        { 6, "c", "Time span", { "2 s", "4 s", "8 s", "16 s" }, 1 },
        { 7, "a", "Window", { "5 ms", "10 ms", "20 ms", "50 ms" }, 2 },
        { 7, "b", "Channels", { "Mono", "L + R" }, 0 },
        { 7, "c", "Gain", { "Auto", "Fixed" }, 0 },
    };

    using OptionLists = std::array<std::vector<PanelOption>, numPanelTypes>;

    OptionLists buildOptionLists()
    {
        OptionLists lists;
        for (const auto& row : optionRows)
        {
            juce::StringArray choices;
            for (const auto* choice : row.choices)
                if (choice != nullptr)
                    choices.add (choice);
            lists[(size_t)row.type].push_back ({ row.key, row.label, choices, row.defaultIndex });
        }
        return lists;
    }
} // namespace

juce::String getPanelTypeName (int type)
{
    return juce::isPositiveAndBelow (type, numPanelTypes) ? juce::String (typeNames[(size_t)type]) : juce::String();
}

const std::vector<PanelOption>& getPanelOptions (int type)
{
    // Function-local statics are built once, by whichever thread asks first, and live until the module unloads.
    static const OptionLists lists = buildOptionLists();
    static const std::vector<PanelOption> none;
    return juce::isPositiveAndBelow (type, numPanelTypes) ? lists[(size_t)type] : none;
}
} // namespace velmora
