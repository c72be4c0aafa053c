// The catalogue of panel types and their options that the state, the menus and the panels share.
#include "processor/PanelCatalogue.h"

#include "processor/StateLimits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <vector>

namespace velmora
{
namespace
{
    juce::StringArray choicesOf (PanelType type, const char* label)
    {
        for (const auto& option : getPanelOptions (type))
            if (juce::String (option.label) == label)
                return option.choices;
        return {};
    }
} // namespace

TEST (PanelCatalogue, NamesEightDistinctTypesAndNothingOutsideThem)
{
    juce::StringArray names;
    for (int type = 0; type < numPanelTypes; ++type)
        names.addIfNotAlreadyThere (getPanelTypeName (type));
    EXPECT_EQ (names.size(), numPanelTypes);
    EXPECT_FALSE (names.contains (""));
    EXPECT_EQ (getPanelTypeName (PanelType::history), "Loudness history");

    for (const auto id : { -1, numPanelTypes, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
    {
        SCOPED_TRACE (id);
        EXPECT_TRUE (getPanelTypeName (id).isEmpty());
        EXPECT_TRUE (getPanelOptions (id).empty());
        EXPECT_EQ (&getPanelOptions (id), &getPanelOptions (-1)) << "one shared empty list";
    }
}

TEST (PanelCatalogue, OptionsAreKeyedAOnwardsWithDistinctChoicesAndADefaultAmongThem)
{
    for (int type = 0; type < numPanelTypes; ++type)
    {
        SCOPED_TRACE (getPanelTypeName (type));
        const auto& options = getPanelOptions (type);
        EXPECT_GE (options.size(), 2u);
        EXPECT_LE (options.size(), 5u);
        for (size_t i = 0; i < options.size(); ++i)
        {
            const auto& option = options[i];
            EXPECT_EQ (juce::String (option.key), juce::String::charToString ((juce::juce_wchar) ('a' + i)));
            EXPECT_TRUE (juce::String (option.label).isNotEmpty());
            EXPECT_GE (option.choices.size(), 2);
            auto distinct = option.choices;
            distinct.removeDuplicates (false);
            distinct.removeEmptyStrings();
            EXPECT_EQ (distinct.size(), option.choices.size()) << option.label;
            EXPECT_TRUE (juce::isPositiveAndBelow (option.defaultIndex, option.choices.size())) << option.label;
        }
    }
}

TEST (PanelCatalogue, SpeedListsRunInOppositeOrdersWhileSlopeAndColourListsMatch)
{
    constexpr auto spectrum = PanelType::spectrum, spectrogram = PanelType::spectrogram, waveform = PanelType::waveform;
    auto reversed = choicesOf (spectrogram, "Speed");
    std::reverse (reversed.begin(), reversed.end());
    EXPECT_EQ (choicesOf (spectrum, "Speed"), reversed);
    EXPECT_EQ (choicesOf (spectrum, "Speed")[0], "Fast");
    EXPECT_EQ (choicesOf (spectrum, "Slope"), choicesOf (spectrogram, "Slope"));
    EXPECT_EQ (choicesOf (spectrum, "Colour"), choicesOf (waveform, "Colour"));
    EXPECT_FALSE (choicesOf (spectrum, "Slope").isEmpty());
    EXPECT_FALSE (choicesOf (spectrum, "Colour").isEmpty());
}

TEST (PanelCatalogue, AddedPanelsStartWithinTheWeightRange)
{
    for (int type = 0; type < numPanelTypes; ++type)
    {
        SCOPED_TRACE (getPanelTypeName (type));
        EXPECT_GE (defaultWeightFor ((PanelType)type), minPanelWeight);
        EXPECT_LE (defaultWeightFor ((PanelType)type), maxPanelWeight);
    }
    EXPECT_EQ (defaultWeightFor ((PanelType)numPanelTypes), defaultPanelWeight);
}

TEST (PanelCatalogue, EveryThreadSeesTheSameListsThatStayPut)
{
    std::vector<const std::vector<PanelOption>*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i]
            { seen[i] = &getPanelOptions ((int)i % numPanelTypes); });
    for (auto& thread : threads)
        thread.join();

    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_EQ (seen[i], &getPanelOptions ((int)i % numPanelTypes));
        EXPECT_EQ (seen[i]->size(), getPanelOptions ((int)i % numPanelTypes).size());
    }
}
} // namespace velmora
