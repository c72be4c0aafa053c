#pragma once

#include "processor/PanelCatalogue.h"
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <cstring>

namespace velmora::test
{
/** How the values of a tree are held: typed as the processor holds them, or as the text a saved chunk holds. */
enum class ValueForm
{
    typed,
    text
};

namespace detail
{
    inline bool isIntIn (const juce::var& v, ValueForm form, int min, int max)
    {
        int value = 0;
        if (form == ValueForm::typed)
        {
            if (! v.isInt())
                return false;
            value = (int)v;
        }
        else
        {
            const auto text = v.toString();
            value = text.getIntValue();
            if (! v.isString() || text != juce::String (value))
                return false;
        }
        return value >= min && value <= max;
    }

    inline bool isBool (const juce::var& v, ValueForm form)
    {
        return form == ValueForm::typed ? v.isBool() : (v.isString() && (v.toString() == "0" || v.toString() == "1"));
    }

    inline bool isDoubleIn (const juce::var& v, ValueForm form, double min, double max)
    {
        if (form == ValueForm::typed ? ! v.isDouble() : (! v.isString() || v.toString().isEmpty()))
            return false;
        const auto value = form == ValueForm::typed ? (double)v : v.toString().getDoubleValue();
        return std::isfinite (value) && value >= min && value <= max;
    }

    inline juce::String namesOf (const juce::ValueTree& node)
    {
        juce::StringArray names;
        for (int i = 0; i < node.getNumProperties(); ++i)
            names.add (node.getPropertyName (i).toString());
        return names.joinIntoString (",");
    }
} // namespace detail

/**
    What is wrong with a tree that the processor holds or saves, or an empty string when it is a sanitised state:
    the root's seven properties and each panel's type, weight and options in order, nothing else, every value of
    its type and in range, at most twelve panels.
*/
inline juce::String findStateViolation (const juce::ValueTree& tree, ValueForm form)
{
    using namespace detail;
    if (! tree.hasType ("Velmora"))
        return "root is \"" + tree.getType().toString() + "\"";
    if (namesOf (tree) != "version,palette,rows,glow,resetOnPlay,w,h")
        return "root properties are " + namesOf (tree);
    if (! isIntIn (tree["version"], form, 1, 1) || ! isIntIn (tree["palette"], form, 0, 9) || ! isIntIn (tree["rows"], form, 0, 3)
        || ! isBool (tree["glow"], form) || ! isBool (tree["resetOnPlay"], form) || ! isIntIn (tree["w"], form, 420, 3200)
        || ! isIntIn (tree["h"], form, 130, 1600))
        return "a root value is out of range or of the wrong type";
    if (tree.getNumChildren() > 12)
        return juce::String (tree.getNumChildren()) + " panels";

    for (const auto& panel : tree)
    {
        if (! panel.hasType ("Panel") || panel.getNumChildren() != 0)
            return "a child \"" + panel.getType().toString() + "\" with " + juce::String (panel.getNumChildren()) + " children";
        if (! isIntIn (panel["type"], form, 0, 7) || ! isDoubleIn (panel["weight"], form, 0.2, 8.0))
            return "a panel's type or weight is out of range or of the wrong type";

        juce::StringArray expectedNames { "type", "weight" };
        const auto& options = getPanelOptions (panel["type"].toString().getIntValue());
        for (const auto& option : options)
            expectedNames.add (option.key);
        if (namesOf (panel) != expectedNames.joinIntoString (","))
            return "panel properties are " + namesOf (panel);
        for (const auto& option : options)
            if (! isIntIn (panel[option.key], form, 0, option.choices.size() - 1))
                return "option " + juce::String (option.key) + " is out of range or of the wrong type";
    }
    return {};
}

/** The framework's XML chunk around any bytes: magic "VC2!", the byte count, the bytes, one zero byte. */
inline juce::MemoryBlock makeChunk (const void* bytes, size_t numBytes)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int)numBytes);
    out.write (bytes, numBytes);
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The framework's XML chunk around the UTF-8 form of a text. */
inline juce::MemoryBlock makeChunk (const juce::String& text)
{
    return makeChunk (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The chunk a processor saves while it holds the arrangement (sanitised, as every install sanitises it). */
inline juce::MemoryBlock savedChunkOf (const juce::ValueTree& arrangement)
{
    Processor processor;
    processor.replaceState (arrangement, false);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    return chunk;
}

/** The tree inside a saved chunk, or an invalid tree when the chunk is not exactly the framework's XML chunk:
    magic, a byte count equal to the text's length, one line of text, one zero byte. */
inline juce::ValueTree readChunkTree (const juce::MemoryBlock& chunk)
{
    const auto* bytes = static_cast<const char*> (chunk.getData());
    const auto size = chunk.getSize();
    if (size < 9 || std::memcmp (bytes, "VC2!", 4) != 0 || juce::ByteOrder::littleEndianInt (bytes + 4) != size - 9
        || bytes[size - 1] != 0)
        return {};
    const auto text = juce::String::fromUTF8 (bytes + 8, (int)size - 9);
    if (text.containsChar ('\n') || text.containsChar ('\r') || text.getNumBytesAsUTF8() != size - 9)
        return {};
    if (const auto xml = juce::parseXML (text))
        return juce::ValueTree::fromXml (*xml);
    return {};
}
} // namespace velmora::test
