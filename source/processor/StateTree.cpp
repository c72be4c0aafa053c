#include "processor/StateTree.h"

#include "processor/PanelCatalogue.h"

#include <algorithm>
#include <array>
#include <cmath>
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
constexpr int maxPalette = 9;
constexpr int maxRows = 3;
constexpr int minWidth = 420, maxWidth = 3200, defaultWidth = 1280;
constexpr int minHeight = 130, maxHeight = 1600, defaultHeight = 260;
constexpr double minWeight = 0.2, maxWeight = 8.0, defaultWeight = 1.0;
constexpr int maxPanelType = numPanelTypes - 1;
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!", the framework's XML chunk
constexpr int chunkHeaderBytes = 8; // magic and byte count

struct DefaultPanel
{
    int type;
    double weight;
};

constexpr std::array<DefaultPanel, 5> defaultPanels { {
    { 1, 0.55 }, // Levels
    { 0, 1.15 }, // Loudness
    { 6, 2.0 }, // Waveform
    { 3, 2.3 }, // Spectrum
    { 5, 1.0 }, // Stereo
} };

// Numbers keep their value; anything else (the text of a restored XML attribute) is parsed, and text that is
// not a number reads as 0.
double toNumber (const juce::var& v)
{
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
        return (double) v;
    return v.toString().getDoubleValue();
}
} // namespace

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
    root.setProperty (ids::width, defaultWidth, nullptr);
    root.setProperty (ids::height, defaultHeight, nullptr);
    for (const auto& p : defaultPanels)
        root.appendChild (makePanelNode (p.type, p.weight), nullptr);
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
    root.setProperty (ids::palette, (int) readClampedNumber (tree, ids::palette, 0, maxPalette, 0), nullptr);
    root.setProperty (ids::rows, (int) readClampedNumber (tree, ids::rows, 0, maxRows, 0), nullptr);
    root.setProperty (ids::glow, readClampedNumber (tree, ids::glow, 0, 1, 1) > 0.5, nullptr);
    root.setProperty (ids::resetOnPlay, readClampedNumber (tree, ids::resetOnPlay, 0, 1, 1) > 0.5, nullptr);
    root.setProperty (ids::width, (int) readClampedNumber (tree, ids::width, minWidth, maxWidth, defaultWidth), nullptr);
    root.setProperty (ids::height, (int) readClampedNumber (tree, ids::height, minHeight, maxHeight, defaultHeight), nullptr);

    for (const auto& child : tree)
    {
        if (! child.hasType (ids::panel) || root.getNumChildren() >= maxPanels)
            continue;

        const auto type = (int) readClampedNumber (child, ids::type, 0, maxPanelType, 0);
        auto node = makePanelNode (type, readClampedNumber (child, ids::weight, minWeight, maxWeight, defaultWeight));
        for (const auto& option : getPanelOptions (type))
        {
            auto v = toNumber (child.getProperty (option.key, option.defaultIndex));
            if (! std::isfinite (v))
                v = option.defaultIndex;
            else
                v = v < 0 ? 0.0 : std::min ((double) (option.choices.size() - 1), v);
            node.setProperty (option.key, (int) v, nullptr);
        }
        root.appendChild (node, nullptr);
    }
    return root;
}

bool isReadableStateXml (const char* text, size_t numBytes)
{
    if (text == nullptr || numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    // Decoded as the parser decodes it, so that no byte sequence (an overlong form, say) hides a '<' from the count.
    const auto xml = juce::String::fromUTF8 (text, (int) numBytes);
    auto elements = 0;
    for (auto p = xml.getCharPointer(); ! p.isEmpty();)
        if (p.getAndAdvance() == '<' && ++elements > maxStateXmlElements)
            return false;
    return ! xml.contains ("<!DOCTYPE");
}

bool isReadableStateChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= chunkHeaderBytes || juce::ByteOrder::littleEndianInt (data) != chunkMagic)
        return false;

    // A count with the top bit set is negative, as the framework reads it.
    const auto count = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (count <= 0)
        return false;
    return isReadableStateXml (static_cast<const char*> (data) + chunkHeaderBytes, (size_t) std::min (sizeInBytes - chunkHeaderBytes, count));
}
} // namespace velmora
