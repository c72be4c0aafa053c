#include "CommandLine.h"

#include "processor/Processor.h"
#include "processor/StateTree.h"

namespace velmora::cli
{
namespace
{
    void printTree (const juce::ValueTree& tree)
    {
        if (const auto xml = tree.createXml())
            printOut (xml->toString());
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
    juce::MemoryBlock chunk;
    juce::String error;
    if (! readWholeFile (path, chunk, error))
        return fail (error);

    const auto size = (int)chunk.getSize();
    const auto refuse = [&] (const juce::String& reason)
    { return fail ("cannot show " + quoted (path) + ": " + reason); };
    if (size <= stateChunkHeaderBytes || ! hasStateChunkMagic (chunk.getData(), chunk.getSize()))
        return refuse ("not a saved state chunk (it does not start with \"VC2!\" and a byte count)");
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
    const auto before = processor.stateGeneration.load();
    const auto chunk = makeStateChunk (text.getData(), text.getSize());
    processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
    if (processor.stateGeneration.load() != before)
        return true;
    why = "it does not parse as XML; a restore would ignore it";
    return false;
}

int runStateSanitise (const juce::String& path)
{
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
