#include "processor/PanelCatalogue.h"

#include "processor/StateLimits.h"

#include <array>

namespace velmora
{
namespace
{
    struct TypeRow
    {
        PanelType type;
        const char* name;
        double addedWeight; // the weight a panel added from the menu starts with
    };

    constexpr std::array<TypeRow, numPanelTypes> typeRows { {
        { PanelType::loudness, "Loudness", 1.15 },
        { PanelType::levels, "Levels", 0.55 },
        { PanelType::history, "Loudness history", 1.6 },
        { PanelType::spectrum, "Spectrum", 2.2 },
        { PanelType::spectrogram, "Spectrogram", 2.0 },
        { PanelType::stereo, "Stereo", 1.0 },
        { PanelType::waveform, "Waveform", 2.0 },
        { PanelType::oscilloscope, "Oscilloscope", 1.4 },
    } };

    constexpr int maxChoices = 4;
    constexpr std::array<const char*, 5> optionKeys { "a", "b", "c", "d", "e" }; // by position in a type's list

    /** One row of the option schema; unused choice slots stay null. */
    struct OptionRow
    {
        template <typename Choice>
        constexpr OptionRow (OptionId<Choice> id, const char* labelToUse, std::array<const char*, maxChoices> choicesToUse, Choice defaultChoice)
            : type (id.type)
            , index (id.index)
            , label (labelToUse)
            , choices (choicesToUse)
            , defaultIndex ((int)defaultChoice)
        {
        }

        PanelType type;
        int index;
        const char* label;
        std::array<const char*, maxChoices> choices;
        int defaultIndex;
    };

    constexpr std::array<const char*, maxChoices> colourChoices { "By frequency", "By level", "Accent" };
    constexpr std::array<const char*, maxChoices> slopeChoices { "4.5 dB/oct", "3 dB/oct", "0 dB/oct" };
    constexpr std::array<const char*, maxChoices> gainChoices { "Auto", "Fixed" };

    constexpr OptionRow optionRows[] = {
        { loudnessOptions::readout, "Readout", { "Short-term", "Momentary", "Integrated" }, loudnessOptions::Readout::shortTerm },
        { loudnessOptions::target, "Target", { "None", "-14 LUFS (Spotify, YouTube)", "-16 LUFS (Apple Music)", "-23 LUFS (EBU R128)" }, loudnessOptions::Target::minus14Lufs },
        { levelsOptions::show, "Show", { "Peak + RMS", "Peak", "RMS" }, levelsOptions::Show::peakAndRms },
        { levelsOptions::look, "Look", { "LED segments", "Smooth" }, levelsOptions::Look::ledSegments },
        { levelsOptions::range, "Range", { "60 dB", "48 dB", "24 dB" }, levelsOptions::Range::db60 },
        { historyOptions::timeSpan, "Time span", { "30 s", "1 min", "3 min", "10 min" }, historyOptions::TimeSpan::minute1 },
        { historyOptions::curves, "Curves", { "Short-term + momentary", "Short-term", "Momentary" }, historyOptions::Curves::shortTermAndMomentary },
        { spectrumOptions::style, "Style", { "Line", "Filled", "Bars (1/3 octave)", "LED bars" }, spectrumOptions::Style::filled },
        { spectrumOptions::colour, "Colour", colourChoices, ColourChoice::byFrequency },
        { spectrumOptions::speed, "Speed", { "Fast", "Medium", "Slow" }, spectrumOptions::Speed::medium },
        { spectrumOptions::channels, "Channels", { "Stereo", "Mid / Side" }, spectrumOptions::Channels::stereo },
        { spectrumOptions::slope, "Slope", slopeChoices, SlopeChoice::dbPerOctave4_5 },
        { spectrogramOptions::scroll, "Scroll", { "Scrolls left", "Scrolls down" }, spectrogramOptions::Scroll::left },
        { spectrogramOptions::speed, "Speed", { "Slow", "Medium", "Fast" }, spectrogramOptions::Speed::medium },
        { spectrogramOptions::range, "Range", { "90 dB", "60 dB" }, spectrogramOptions::Range::db90 },
        { spectrogramOptions::slope, "Slope", slopeChoices, SlopeChoice::dbPerOctave4_5 },
        { stereoOptions::display, "Display", { "Dots", "Lines", "Flower" }, stereoOptions::Display::dots },
        { stereoOptions::gain, "Gain", gainChoices, GainChoice::automatic },
        { stereoOptions::correlation, "Correlation", { "On", "Off" }, stereoOptions::Correlation::on },
        { waveformOptions::colour, "Colour", colourChoices, ColourChoice::byFrequency },
        { waveformOptions::layout, "Layout", { "Mono", "Stereo split", "Mirrored" }, waveformOptions::Layout::mono },
        { waveformOptions::timeSpan, "Time span", { "2 s", "4 s", "8 s", "16 s" }, waveformOptions::TimeSpan::seconds4 },
        { oscilloscopeOptions::window, "Window", { "5 ms", "10 ms", "20 ms", "50 ms" }, oscilloscopeOptions::Window::ms20 },
        { oscilloscopeOptions::channels, "Channels", { "Mono", "L + R" }, oscilloscopeOptions::Channels::mono },
        { oscilloscopeOptions::gain, "Gain", gainChoices, GainChoice::automatic },
    };

    /** The rows run type by type in type order, each type's options from index 0 on, and every default names one
        of its choices: an id then points at its own row, and keys follow positions. */
    constexpr bool rowsFollowTheirIds()
    {
        for (size_t t = 0; t < typeRows.size(); ++t)
            if ((size_t)typeRows[t].type != t)
                return false;
        int type = 0, next = 0;
        for (const auto& row : optionRows)
        {
            if ((int)row.type != type)
            {
                if ((int)row.type != type + 1)
                    return false;
                ++type;
                next = 0;
            }
            if (row.index != next++ || row.index >= (int)optionKeys.size())
                return false;
            if (row.defaultIndex < 0 || row.defaultIndex >= maxChoices || row.choices[(size_t)row.defaultIndex] == nullptr)
                return false;
        }
        return type == numPanelTypes - 1;
    }
    static_assert (rowsFollowTheirIds(), "every panel type needs its row, in type order, and the option rows must follow their ids");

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
            lists[(size_t)row.type].push_back ({ optionKeys[(size_t)row.index], row.label, choices, row.defaultIndex });
        }
        return lists;
    }
} // namespace

juce::String getPanelTypeName (int type)
{
    return juce::isPositiveAndBelow (type, numPanelTypes) ? juce::String (typeRows[(size_t)type].name) : juce::String();
}

const std::vector<PanelOption>& getPanelOptions (int type)
{
    // Function-local statics are built once, by whichever thread asks first, and live until the module unloads.
    static const OptionLists lists = buildOptionLists();
    static const std::vector<PanelOption> none;
    return juce::isPositiveAndBelow (type, numPanelTypes) ? lists[(size_t)type] : none;
}

double defaultWeightFor (PanelType type)
{
    return juce::isPositiveAndBelow ((int)type, numPanelTypes) ? typeRows[(size_t)type].addedWeight : defaultPanelWeight;
}
} // namespace velmora
