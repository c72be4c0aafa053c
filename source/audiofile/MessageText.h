#pragma once

#include <juce_core/juce_core.h>

namespace velmora
{
/** A path or name as every message shows it: in double quotes, with quotes, backslashes and control characters
    escaped so that the message stays on one line, and each byte that is not valid UTF-8 as \xNN. */
juce::String quoted (const juce::String& path);

/** Text as a JSON string: in double quotes, quotes, backslashes and control characters escaped; each byte that is not
    valid UTF-8 as \udcNN, the escape that Python's readers give back as that byte. */
juce::String jsonString (const juce::String& text);

/** True when text is valid UTF-8 throughout. */
bool isValidUtf8 (const juce::String& text);

/** The reason for an errno value as a message ends with it, e.g. "permission denied". */
juce::String reasonFor (int errorNumber);
} // namespace velmora
