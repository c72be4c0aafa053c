#include "CommandLine.h"

#include "processor/PanelCatalogue.h"
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <algorithm>
#include <cstring>

namespace velmora::cli
{
namespace
{
    void printTree (const juce::ValueTree& tree)
    {
        if (const auto xml = tree.createXml())
            printOut (xml->toString());
    }

    // A VST3 preset stream, as a host stores a plug-in's state in a .vstpreset or inside a project: "VST3", a
    // format version, the component's class id as 32 hexadecimal digits and the offset of a chunk list, whose
    // entries (a four-character id, an offset and a size, little-endian) locate the component state ("Comp").
    constexpr size_t presetHeaderBytes = 4 + 4 + 32 + 8;
    constexpr size_t presetEntryBytes = 4 + 8 + 8;
    constexpr int maxPresetEntries = 128; // the VST3 SDK's own limit

    bool isVst3Preset (const juce::MemoryBlock& data)
    {
        return data.getSize() >= 4 && std::memcmp (data.getData(), "VST3", 4) == 0;
    }

    juce::int64 readInt64 (const juce::MemoryBlock& data, size_t offset)
    {
        return (juce::int64)juce::ByteOrder::littleEndianInt64 (juce::addBytesToPointer (data.getData(), offset));
    }

    // The class id the framework's wrapper gives this plug-in's component, as a preset writes it.
    juce::String ownComponentClassId()
    {
        constexpr juce::uint32 words[] = { 0xABCDEF01, 0x9182FAEB, (juce::uint32)JucePlugin_ManufacturerCode, (juce::uint32)JucePlugin_PluginCode };
        juce::String id;
        for (const auto word : words)
            id << juce::String::toHexString ((juce::int64)word).paddedLeft ('0', 8).toUpperCase();
        return id;
    }

    /** Copies the component state out of a VST3 preset stream into chunk; why not, or an empty string. */
    juce::String findComponentState (const juce::MemoryBlock& preset, juce::MemoryBlock& chunk)
    {
        const auto size = preset.getSize();
        const auto damaged = [] (const juce::String& what)
        { return "a damaged VST3 preset (" + what + ")"; };
        if (size < presetHeaderBytes)
            return damaged ("shorter than its header");
        const auto* bytes = static_cast<const char*> (preset.getData());
        // Checked byte by byte: a zero byte would end the text early and leave nothing to refuse.
        if (! std::all_of (bytes + 8, bytes + 40, [] (char c)
                { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char)c) >= 0; }))
            return damaged ("its class id is not 32 hexadecimal digits");
        const auto classId = juce::String (bytes + 8, 32);
        if (! classId.equalsIgnoreCase (ownComponentClassId()))
            return "a VST3 preset of another plug-in (class " + classId + "; this one's is " + ownComponentClassId() + ")";

        const auto listOffset = readInt64 (preset, 40);
        if (listOffset < (juce::int64)presetHeaderBytes || listOffset > (juce::int64)size - 8 || std::memcmp (bytes + listOffset, "List", 4) != 0)
            return damaged ("no chunk list where its header says");
        const auto count = (int)juce::ByteOrder::littleEndianInt (bytes + listOffset + 4);
        for (int i = 0; i < juce::jmin (count, maxPresetEntries); ++i)
        {
            const auto entry = (size_t)listOffset + 8 + (size_t)i * presetEntryBytes;
            if (entry + presetEntryBytes > size)
                return damaged ("its chunk list runs past its end");
            if (std::memcmp (bytes + entry, "Comp", 4) != 0)
                continue;
            const auto offset = readInt64 (preset, entry + 4), length = readInt64 (preset, entry + 12);
            if (offset < 0 || length <= 0 || offset > (juce::int64)size || length > (juce::int64)size - offset)
                return damaged ("its component state lies outside it");
            chunk = juce::MemoryBlock (bytes + offset, (size_t)length);
            return {};
        }
        return "a VST3 preset without a component state";
    }
} // namespace

juce::String whyStateTextIsRefused (const char* text, size_t numBytes)
{
    // Text that does not begin like XML is called that, whatever else the restore's checks would find.
    juce::String start;
    if (juce::CharPointer_UTF8::isValidString (text, (int)juce::jmin (numBytes, (size_t)4096)))
        start = juce::String::fromUTF8 (text, (int)juce::jmin (numBytes, (size_t)4096));
    if (start.startsWithChar (0xfeff))
        start = start.substring (1);
    if (! start.trimStart().startsWithChar ('<'))
        return "not XML";
    if (isReadableStateXml (text, numBytes))
        return {};
    if (start.contains ("<!DOCTYPE"))
        return "it has a document type, which a restore refuses to read";
    return "a restore refuses to read it (invalid UTF-8, text after a zero byte, a broken character reference, a processing "
           "instruction inside the document, or more than "
        + juce::String (maxStateXmlElements) + " tags)";
}

int runStateDefault()
{
    printTree (makeDefaultState());
    return 0;
}

int runStateShow (const juce::String& path)
{
    if (const auto refusal = findOutputThatIsAnInput ({ path }, { "-" }); refusal.isNotEmpty())
        return fail (refusal);
    juce::MemoryBlock file;
    juce::String error;
    if (! readWholeFile (path, file, error))
        return fail (error);

    const auto refuse = [&] (const juce::String& reason)
    { return fail ("cannot show " + quoted (path) + ": " + reason); };
    juce::MemoryBlock chunk;
    if (isVst3Preset (file))
    {
        if (const auto why = findComponentState (file, chunk); why.isNotEmpty())
            return refuse (why);
    }
    else
        chunk = file;

    const auto size = (int)chunk.getSize();
    if (size <= stateChunkHeaderBytes || ! hasStateChunkMagic (chunk.getData(), chunk.getSize()))
        return refuse (chunk.getSize() == file.getSize() ? "not a saved state chunk (it starts neither with \"VC2!\" and a byte count nor as a VST3 preset)"
                                                         : "the component state inside the VST3 preset is not this plug-in's chunk (it does not start with \"VC2!\" and a byte count)");
    const auto count = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));
    if (count <= 0)
        return refuse ("not a saved state chunk (its byte count is zero or negative)");
    if (! isReadableStateChunk (chunk.getData(), size))
    {
        const auto* text = static_cast<const char*> (chunk.getData()) + stateChunkHeaderBytes;
        return refuse (whyStateTextIsRefused (text, (size_t)juce::jmin (size - stateChunkHeaderBytes, count)));
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), size);
    if (xml == nullptr)
        return refuse ("the XML inside does not parse");
    printOut (xml->toString());
    return 0;
}

namespace
{
    // The limits come from the state tree itself: each value is pushed beyond either end and sanitised, so the
    // schema says exactly what a restore clamps to.
    juce::var sanitisedRootValue (const juce::Identifier& key, const juce::var& value)
    {
        auto tree = makeDefaultState();
        tree.setProperty (key, value, nullptr);
        return sanitiseState (tree)[key];
    }

    juce::var sanitisedPanelValue (const juce::Identifier& key, const juce::var& value)
    {
        juce::ValueTree tree (ids::velmora), panel (ids::panel);
        if (! value.isVoid())
            panel.setProperty (key, value, nullptr);
        tree.appendChild (panel, nullptr);
        return sanitiseState (tree).getChild (0)[key];
    }

    constexpr double farBeyond = 1.0e9;

    juce::String typeAndRange (const juce::var& low, const juce::var& high)
    {
        if (low.isBool())
            return "bool     0 or 1";
        return juce::String (low.isDouble() ? "number   " : "int      ") + low.toString() + " to " + high.toString();
    }

    juce::String schemaLine (const juce::String& key, const juce::String& typeRange, const juce::String& about)
    {
        return "  " + key.paddedRight (' ', 13) + typeRange.paddedRight (' ', 24) + about + "\n";
    }
} // namespace

int runStateSchema()
{
    const auto defaults = makeDefaultState();
    juce::String text;
    text << "The saved state is XML, as \"state default\" prints it: one element \"" << ids::velmora.toString() << "\" holding up to "
         << maxPanels << " \"" << ids::panel.toString() << "\"\n"
         << "elements, the panels in order. Every value is an attribute. A restore clamps a value into its range, cuts a\n"
         << "number that is not whole to a whole one where a whole one is needed, gives a missing or unreadable value its\n"
         << "default and drops anything else.\n\n"
         << "\"" << ids::velmora.toString() << "\" attributes:\n";
    for (int i = 0; i < defaults.getNumProperties(); ++i)
    {
        const auto key = defaults.getPropertyName (i);
        text << schemaLine (key.toString(), typeAndRange (sanitisedRootValue (key, -farBeyond), sanitisedRootValue (key, farBeyond)),
            "default " + juce::String (defaults[key].isBool() ? ((bool)defaults[key] ? "1" : "0") : defaults[key].toString()));
    }

    text << "\n\"" << ids::panel.toString() << "\" attributes:\n";
    for (const auto* key : { &ids::type, &ids::weight })
        text << schemaLine (key->toString(), typeAndRange (sanitisedPanelValue (*key, -farBeyond), sanitisedPanelValue (*key, farBeyond)),
            "default " + sanitisedPanelValue (*key, {}).toString() + (*key == ids::type ? " (the panel types below)" : " (its share of the row's width)"));
    text << schemaLine ("a to e", "int      choice index", "the options of its type, below, each defaulting as shown");

    text << "\nPanel types and their options (option: choice index and label):\n";
    for (int type = 0; type < numPanelTypes; ++type)
    {
        text << "  type " << type << ": " << getPanelTypeName (type) << "\n";
        const auto& options = getPanelOptions (type);
        if (options.empty())
            text << "      no options\n";
        for (const auto& option : options)
        {
            text << "      " << option.key << "  " << option.label << ", default " << option.defaultIndex << "\n";
            for (int choice = 0; choice < option.choices.size(); ++choice)
                text << "           " << choice << ": " << option.choices[choice] << "\n";
        }
    }
    printOut (text);
    return 0;
}

bool restoreStateText (const juce::MemoryBlock& text, Processor& processor, juce::String& why)
{
    if (text.isEmpty())
    {
        why = "it is empty; a restore would ignore it";
        return false;
    }
    why = whyStateTextIsRefused (static_cast<const char*> (text.getData()), text.getSize());
    if (why.isNotEmpty())
        return false;

    // Restored from a chunk, so the answer is exactly what a host restore installs.
    const auto before = processor.getStateGeneration();
    const auto chunk = makeStateChunk (text.getData(), text.getSize());
    processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
    if (processor.getStateGeneration() != before)
        return true;
    why = "it does not parse as XML; a restore would ignore it";
    return false;
}

int runStateSanitise (const juce::String& path)
{
    if (const auto refusal = findOutputThatIsAnInput ({ path }, { "-" }); refusal.isNotEmpty())
        return fail (refusal);
    juce::MemoryBlock text;
    juce::String error;
    if (! readWholeFile (path, text, error))
        return fail (error);
    Processor processor;
    if (juce::String why; ! restoreStateText (text, processor, why))
        return fail ("cannot sanitise " + quoted (path) + ": " + why);
    printTree (processor.copyState());
    return 0;
}
} // namespace velmora::cli
