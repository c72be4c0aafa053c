#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
/** A path or name as every message shows it: in double quotes, with quotes, backslashes and control characters
    escaped so that the message stays on one line. */
juce::String quoted (const juce::String& path);

/** The reason for an errno value as a message ends with it, e.g. "permission denied". */
juce::String reasonFor (int errorNumber);
} // namespace velmora
