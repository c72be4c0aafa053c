#pragma once

#include "panels/Panel.h"

#include <memory>

namespace velmora
{
/** The meter named by the node's "type" (a missing type gives the Loudness panel, an unknown one the Levels panel),
    built on the node. Message thread. */
std::unique_ptr<Panel> createPanel (PanelContext& context, juce::ValueTree node);
} // namespace velmora
