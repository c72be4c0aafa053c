#include "audiofile/MessageText.h"

#include <cstring>

namespace velmora
{
juce::String quoted (const juce::String& path)
{
    juce::String result ("\"");
    for (auto p = path.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '"' || c == '\\')
            result << '\\' << juce::String::charToString (c);
        else if (c == '\n')
            result << "\\n";
        else if (c == '\t')
            result << "\\t";
        else if (c < 0x20 || c == 0x7f)
            result << "\\x" << juce::String::toHexString ((int)c).paddedLeft ('0', 2);
        else
            result << juce::String::charToString (c);
    }
    return result + "\"";
}

juce::String reasonFor (int errorNumber)
{
    const juce::String text (std::strerror (errorNumber));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
} // namespace velmora
