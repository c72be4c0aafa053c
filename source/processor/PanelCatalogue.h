#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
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

/** Number of panel types (ids 0..7). */
constexpr int numPanelTypes = 8;

/** Display name of a panel type ("Loudness", "Levels", ...); empty outside 0..7. Any thread. */
juce::String getPanelTypeName (int type);

/** The options of a panel type in key order; one shared empty list outside 0..7. The lists are built once, on
    first use from any thread, and never change. Not for the audio thread (the first call allocates). */
const std::vector<PanelOption>& getPanelOptions (int type);
} // namespace velmora
