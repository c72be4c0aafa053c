#include "processor/StateTree.h"

#include "processor/PanelCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora
{
namespace ids
{
    const juce::Identifier velmora { "Velmora" };
    const juce::Identifier panel { "Panel" };
    const juce::Identifier version { "version" };
    const juce::Identifier palette { "palette" };
    const juce::Identifier rows { "rows" };
    const juce::Identifier glow { "glow" };
    const juce::Identifier resetOnPlay { "resetOnPlay" };
    const juce::Identifier width { "w" };
    const juce::Identifier height { "h" };
    const juce::Identifier type { "type" };
    const juce::Identifier weight { "weight" };
} // namespace ids

namespace
{
    constexpr int formatVersion = 1;
    constexpr int maxPanelType = numPanelTypes - 1;
    constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!", the framework's XML chunk

    constexpr std::array<PanelType, 5> defaultPanels {
        PanelType::levels, PanelType::loudness, PanelType::waveform, PanelType::spectrum, PanelType::stereo
    };
    // The default layout's Spectrum is a little wider than one added from the menu; the others start as added.
    constexpr double defaultLayoutSpectrumWeight = 2.3;

    // The framework's number parser accumulates an exponent in an int, which overflows from ten digits on. An
    // exponent that long is far beyond a double's range either way, so nine nines give the same infinity or zero.
    juce::String withShortExponents (const juce::String& text)
    {
        constexpr int maxExponentDigits = 9;
        if (! text.containsAnyOf ("eE"))
            return text;

        juce::String result;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            result += c;
            if (c != 'e' && c != 'E')
                continue;
            if (*p == '+' || *p == '-')
                result += p.getAndAdvance();
            while (*p == '0')
                result += p.getAndAdvance();
            const auto digitsStart = p;
            auto digits = 0;
            for (; p.isDigit(); ++p)
                ++digits;
            result += digits > maxExponentDigits ? juce::String::repeatedString ("9", maxExponentDigits) : juce::String (digitsStart, p);
        }
        return result;
    }

    // Numbers keep their value; anything else (the text of a restored XML attribute) is parsed, and text that is
    // not a number reads as 0.
    double toNumber (const juce::var& v)
    {
        if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
            return (double)v;
        return withShortExponents (v.toString()).getDoubleValue();
    }

    // The parser recurses once per nested element, and every element starts with a '<'.
    bool isShallow (juce::CharPointer_UTF8 p)
    {
        auto tags = 0;
        while (! p.isEmpty())
            if (p.getAndAdvance() == '<' && ++tags > maxStateXmlElements)
                return false;
        return true;
    }

    // The parser steps over the character after a hexadecimal reference it cannot finish, even the end of the text.
    bool hasOnlyCompleteCharacterReferences (juce::CharPointer_UTF8 p)
    {
        constexpr int maxHexDigits = 8, maxDecimalDigits = 12; // the parser's own limits
        while (! p.isEmpty())
        {
            if (p.getAndAdvance() != '&' || *p != '#')
                continue;
            ++p;
            const auto hex = *p == 'x' || *p == 'X';
            if (hex)
                ++p;
            auto digits = 0;
            for (; hex ? juce::CharacterFunctions::getHexDigitValue (*p) >= 0 : juce::CharacterFunctions::isDigit (*p); ++p)
                ++digits;
            if (digits == 0 || digits > (hex ? maxHexDigits : maxDecimalDigits) || *p != ';')
                return false;
        }
        return true;
    }

    // A processing instruction followed by text inside an element sends the parser round in circles; only the
    // leading XML declaration may use "<?".
    bool hasNoInstructionButTheDeclaration (const juce::String& xml)
    {
        const auto first = xml.indexOf ("<?");
        return first < 0 || (! xml.substring (0, first).containsNonWhitespaceChars() && xml.indexOf (first + 2, "<?") < 0);
    }
} // namespace

juce::ValueTree makePanelNode (PanelType type, double weight)
{
    return makePanelNode ((int)type, weight);
}

juce::ValueTree makePanelNode (int type, double weight)
{
    juce::ValueTree node (ids::panel);
    node.setProperty (ids::type, type, nullptr);
    node.setProperty (ids::weight, weight, nullptr);
    for (const auto& option : getPanelOptions (type))
        node.setProperty (option.key, option.defaultIndex, nullptr);
    return node;
}

juce::ValueTree makeDefaultState()
{
    juce::ValueTree root (ids::velmora);
    root.setProperty (ids::version, formatVersion, nullptr);
    root.setProperty (ids::palette, 0, nullptr);
    root.setProperty (ids::rows, 0, nullptr);
    root.setProperty (ids::glow, true, nullptr);
    root.setProperty (ids::resetOnPlay, true, nullptr);
    root.setProperty (ids::width, defaultWindowWidth, nullptr);
    root.setProperty (ids::height, defaultWindowHeight, nullptr);
    for (const auto type : defaultPanels)
        root.appendChild (makePanelNode (type, type == PanelType::spectrum ? defaultLayoutSpectrumWeight : defaultWeightFor (type)), nullptr);
    return root;
}

double readClampedNumber (const juce::ValueTree& node, const juce::Identifier& key, double min, double max, double fallback)
{
    const auto value = toNumber (node.getProperty (key, fallback));
    return std::isfinite (value) ? juce::jlimit (min, max, value) : fallback;
}

juce::ValueTree sanitiseState (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! tree.hasType (ids::velmora))
        return makeDefaultState();

    juce::ValueTree root (ids::velmora);
    root.setProperty (ids::version, formatVersion, nullptr);
    root.setProperty (ids::palette, (int)readClampedNumber (tree, ids::palette, 0, numPalettes - 1, 0), nullptr);
    root.setProperty (ids::rows, (int)readClampedNumber (tree, ids::rows, 0, maxRows, 0), nullptr);
    root.setProperty (ids::glow, readClampedNumber (tree, ids::glow, 0, 1, 1) > 0.5, nullptr);
    root.setProperty (ids::resetOnPlay, readClampedNumber (tree, ids::resetOnPlay, 0, 1, 1) > 0.5, nullptr);
    root.setProperty (ids::width, (int)readClampedNumber (tree, ids::width, minWindowWidth, maxWindowWidth, defaultWindowWidth), nullptr);
    root.setProperty (ids::height, (int)readClampedNumber (tree, ids::height, minWindowHeight, maxWindowHeight, defaultWindowHeight), nullptr);

    for (const auto& child : tree)
    {
        if (! child.hasType (ids::panel) || root.getNumChildren() >= maxPanels)
            continue;

        const auto type = (int)readClampedNumber (child, ids::type, 0, maxPanelType, 0);
        auto node = makePanelNode (type, readClampedNumber (child, ids::weight, minPanelWeight, maxPanelWeight, defaultPanelWeight));
        for (const auto& option : getPanelOptions (type))
        {
            auto v = toNumber (child.getProperty (option.key, option.defaultIndex));
            if (! std::isfinite (v))
                v = option.defaultIndex;
            else
                v = v < 0 ? 0.0 : std::min ((double)(option.choices.size() - 1), v);
            node.setProperty (option.key, (int)v, nullptr);
        }
        root.appendChild (node, nullptr);
    }
    return root;
}

bool isReadableStateXml (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes > (size_t)std::numeric_limits<int>::max())
        return false;

    // The parser stops at the first zero byte, but a broken character reference steps it over one: only zeros may
    // follow it. Before it, the parser steps over as many bytes as a lead byte announces, so malformed UTF-8 would
    // walk it off the end.
    const auto* firstZero = static_cast<const char*> (std::memchr (text, 0, numBytes));
    const auto textBytes = firstZero != nullptr ? (size_t)(firstZero - text) : numBytes;
    if (std::any_of (text + textBytes, text + numBytes, [] (char c)
            { return c != 0; })
        || ! juce::CharPointer_UTF8::isValidString (text, (int)textBytes))
        return false;

    // Decoded as the parser decodes it, so that no byte sequence (an overlong form, say) hides a character.
    const auto xml = juce::String::fromUTF8 (text, (int)textBytes);
    return isShallow (xml.getCharPointer()) && hasOnlyCompleteCharacterReferences (xml.getCharPointer())
        && hasNoInstructionButTheDeclaration (xml) && ! xml.contains ("<!DOCTYPE");
}

bool hasStateChunkMagic (const void* data, size_t numBytes)
{
    return data != nullptr && numBytes >= 4 && juce::ByteOrder::littleEndianInt (data) == chunkMagic;
}

juce::MemoryBlock makeStateChunk (const void* text, size_t numBytes)
{
    juce::MemoryOutputStream chunk;
    chunk.writeInt ((int)chunkMagic);
    chunk.writeInt ((int)numBytes);
    chunk.write (text, numBytes);
    chunk.writeByte (0);
    return chunk.getMemoryBlock();
}

bool isReadableStateChunk (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= stateChunkHeaderBytes || ! hasStateChunkMagic (data, (size_t)sizeInBytes))
        return false;

    // A count with the top bit set is negative, as the framework reads it.
    const auto count = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (count <= 0)
        return false;
    return isReadableStateXml (static_cast<const char*> (data) + stateChunkHeaderBytes, (size_t)std::min (sizeInBytes - stateChunkHeaderBytes, count));
}
} // namespace velmora
