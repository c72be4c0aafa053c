#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

namespace velmora::bench
{
/** A window the refresh benchmark paints: the default layout (type -1), twelve panels of every type (-2) or one
    panel of a type alone. */
struct Arrangement
{
    std::string name;
    int width, height;
    int type;
    bool atScale2;
};

/** The signals a refresh can be fed, in benchmark argument order: two steady tones under faint noise, or the
    chorus of the command-line tool's demo programme. */
constexpr int tonesProgramme = 0, demoProgramme = 1;

/** Every arrangement, in benchmark argument order. */
const std::vector<Arrangement>& arrangements();

/** The state tree of an arrangement, with its window size. */
juce::ValueTree stateFor (const Arrangement& arrangement);
} // namespace velmora::bench
