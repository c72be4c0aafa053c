#include "CommandLine.h"

#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <cstring>
#include <limits>

namespace velmora::cli
{
namespace
{
    constexpr const char* stateUsage = "state takes \"show CHUNK_FILE\", \"default\" or \"sanitise IN.xml\"";
    constexpr const char* chunkMagic = "VC2!"; // the framework's XML chunk starts with these four bytes
    constexpr size_t chunkHeaderBytes = 8; // magic and byte count

    /** Why a restore refuses to parse a text, as isReadableStateXml decides. */
    juce::String refusedText()
    {
        return "invalid UTF-8, text after a zero byte, a broken character reference, a document type, a processing instruction "
               "inside the document, or more than "
            + juce::String (maxStateXmlElements) + " tags";
    }

    bool readWholeFile (const juce::String& path, juce::MemoryBlock& data, juce::String& error)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        if (file.isDirectory())
            error = path + " is a folder, not a file";
        else if (! file.existsAsFile())
            error = "no such file: " + path;
        else if (file.getSize() >= std::numeric_limits<int>::max() - (juce::int64)chunkHeaderBytes)
            error = path + " is too large to be a saved state";
        else if (! file.loadFileAsData (data))
            error = "cannot read " + path;
        else
            return true;
        return false;
    }

    void printTree (const juce::ValueTree& tree)
    {
        if (const auto xml = tree.createXml())
            printOut (xml->toString());
    }

    int showChunk (const juce::String& path)
    {
        juce::MemoryBlock chunk;
        juce::String error;
        if (! readWholeFile (path, chunk, error))
            return fail (error);

        const auto size = (int)chunk.getSize();
        if (chunk.getSize() <= chunkHeaderBytes || std::memcmp (chunk.getData(), chunkMagic, 4) != 0)
            return fail (path + " is not a saved state chunk (it does not start with \"VC2!\" and a byte count)");
        if ((int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4)) <= 0)
            return fail (path + " is not a saved state chunk (its byte count is zero or negative)");
        if (! isReadableStateChunk (chunk.getData(), size))
            return fail (path + " holds text a restore refuses to parse (" + refusedText() + ")");

        const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), size);
        if (xml == nullptr)
            return fail (path + " holds XML that does not parse");
        printOut (xml->toString());
        return 0;
    }

    int sanitiseFile (const juce::String& path)
    {
        juce::MemoryBlock text;
        juce::String error;
        if (! readWholeFile (path, text, error))
            return fail (error);
        if (text.isEmpty())
            return fail (path + " is empty; a restore would ignore it");
        if (! isReadableStateXml (static_cast<const char*> (text.getData()), text.getSize()))
            return fail (path + " is text a restore refuses to parse (" + refusedText() + ")");

        // Wrapped in a chunk and restored into a processor, so the answer is exactly what a host restore installs.
        juce::MemoryOutputStream chunk;
        chunk.write (chunkMagic, 4);
        chunk.writeInt ((int)text.getSize());
        chunk.write (text.getData(), text.getSize());
        chunk.writeByte (0);

        Processor processor;
        processor.setStateInformation (chunk.getData(), (int)chunk.getDataSize());
        if (processor.stateGeneration.load() == 0)
            return fail (path + " does not parse as XML; a restore would ignore it");
        printTree (processor.copyState());
        return 0;
    }
} // namespace

int runState (const juce::StringArray& args)
{
    const auto& action = args[0];
    if (action == "default" && args.size() == 1)
    {
        printTree (makeDefaultState());
        return 0;
    }
    if (action == "show" && args.size() == 2)
        return showChunk (args[1]);
    if (action == "sanitise" && args.size() == 2)
        return sanitiseFile (args[1]);
    return fail (stateUsage);
}
} // namespace velmora::cli
