#include "CommandLine.h"

#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <cstring>

namespace velmora::cli
{
namespace
{
    constexpr const char* chunkMagic = "VC2!"; // the framework's XML chunk starts with these four bytes
    constexpr size_t chunkHeaderBytes = 8; // magic and byte count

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
    if (chunk.getSize() <= chunkHeaderBytes || std::memcmp (chunk.getData(), chunkMagic, 4) != 0)
        return refuse ("not a saved state chunk (it does not start with \"VC2!\" and a byte count)");
    const auto count = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4));
    if (count <= 0)
        return refuse ("not a saved state chunk (its byte count is zero or negative)");
    if (! isReadableStateChunk (chunk.getData(), size))
    {
        const auto* text = static_cast<const char*> (chunk.getData()) + chunkHeaderBytes;
        return refuse (whyStateTextIsRefused (text, (size_t)juce::jmin (size - (int)chunkHeaderBytes, count)));
    }

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), size);
    if (xml == nullptr)
        return refuse ("the XML inside does not parse");
    printOut (xml->toString());
    return 0;
}

int runStateSanitise (const juce::String& path)
{
    juce::MemoryBlock text;
    juce::String error;
    if (! readWholeFile (path, text, error))
        return fail (error);
    const auto refuse = [&] (const juce::String& reason)
    { return fail ("cannot sanitise " + quoted (path) + ": " + reason); };
    if (text.isEmpty())
        return refuse ("it is empty; a restore would ignore it");
    if (const auto why = whyStateTextIsRefused (static_cast<const char*> (text.getData()), text.getSize()); why.isNotEmpty())
        return refuse (why);

    // Wrapped in a chunk and restored into a processor, so the answer is exactly what a host restore installs.
    juce::MemoryOutputStream chunk;
    chunk.write (chunkMagic, 4);
    chunk.writeInt ((int)text.getSize());
    chunk.write (text.getData(), text.getSize());
    chunk.writeByte (0);

    Processor processor;
    processor.setStateInformation (chunk.getData(), (int)chunk.getDataSize());
    if (processor.stateGeneration.load() == 0)
        return refuse ("it does not parse as XML; a restore would ignore it");
    printTree (processor.copyState());
    return 0;
}
} // namespace velmora::cli
