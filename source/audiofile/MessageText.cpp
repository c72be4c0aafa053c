#include "audiofile/MessageText.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace velmora
{
namespace
{
    // The length of the valid UTF-8 sequence at p (shortest form, no surrogates, at most U+10FFFF), or 0.
    size_t validSequenceLength (const uint8_t* p, size_t left)
    {
        const auto lead = p[0];
        if (lead < 0x80)
            return 1;
        size_t length = 0;
        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        if (length == 0 || left < length)
            return 0;
        // The second byte's range rules out overlong forms, surrogates and code points above U+10FFFF.
        const int low = lead == 0xe0 ? 0xa0 : (lead == 0xf0 ? 0x90 : 0x80);
        const int high = lead == 0xed ? 0x9f : (lead == 0xf4 ? 0x8f : 0xbf);
        if (p[1] < low || p[1] > high)
            return 0;
        for (size_t i = 2; i < length; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return 0;
        return length;
    }

    /** Text in double quotes for a message or for JSON, byte by byte, so that bytes which are not UTF-8 are shown
        rather than misread. */
    juce::String escaped (const juce::String& text, bool forJson)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
        const auto numBytes = text.getNumBytesAsUTF8();
        std::string result ("\"");
        const auto hex = [] (unsigned value, int digits)
        { return juce::String::toHexString ((int)value).paddedLeft ('0', digits).toStdString(); };
        for (size_t i = 0; i < numBytes;)
        {
            const auto c = bytes[i];
            const auto length = validSequenceLength (bytes + i, numBytes - i);
            if (length == 0)
                result += forJson ? "\\udc" + hex (c, 2) : "\\x" + hex (c, 2);
            else if (c == '"' || c == '\\')
                result += std::string ("\\") + (char)c;
            else if (! forJson && c == '\n')
                result += "\\n";
            else if (! forJson && c == '\t')
                result += "\\t";
            else if (c < 0x20 || c == 0x7f)
                result += forJson ? "\\u" + hex (c, 4) : "\\x" + hex (c, 2);
            else
                result.append (reinterpret_cast<const char*> (bytes + i), length);
            i += juce::jmax ((size_t)1, length);
        }
        result += "\"";
        return juce::String::fromUTF8 (result.data(), (int)result.size());
    }
} // namespace

juce::String quoted (const juce::String& path)
{
    return escaped (path, false);
}

juce::String jsonString (const juce::String& text)
{
    return escaped (text, true);
}

bool isValidUtf8 (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
    const auto numBytes = text.getNumBytesAsUTF8();
    for (size_t i = 0, length; i < numBytes; i += length)
        if ((length = validSequenceLength (bytes + i, numBytes - i)) == 0)
            return false;
    return true;
}

juce::String reasonFor (int errorNumber)
{
    const juce::String text (std::strerror (errorNumber));
    return text.substring (0, 1).toLowerCase() + text.substring (1);
}
} // namespace velmora
