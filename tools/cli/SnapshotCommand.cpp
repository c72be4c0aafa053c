#include "CommandLine.h"
#include "OutputFile.h"
#include "Programme.h"

#include "editor/Editor.h"
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace velmora::cli
{
namespace
{
    constexpr double refreshHz = 60.0; // the editor's refresh rate
    constexpr int minWidth = minWindowWidth, maxWidth = maxWindowWidth, minHeight = minWindowHeight, maxHeight = maxWindowHeight;

    bool parseSize (const juce::String& text, juce::Point<int>& size)
    {
        const auto parts = juce::StringArray::fromTokens (text.toLowerCase(), "x", {});
        const auto parse = [] (const juce::String& number, int min, int max, int& result)
        {
            if (number.isEmpty() || ! number.containsOnly ("0123456789") || number.length() > 9)
                return false;
            result = number.getIntValue();
            return result >= min && result <= max;
        };
        return parts.size() == 2 && parse (parts[0], minWidth, maxWidth, size.x) && parse (parts[1], minHeight, maxHeight, size.y);
    }

    std::unique_ptr<juce::XmlElement> readState (const juce::String& path, juce::String& error)
    {
        juce::MemoryBlock text;
        if (! readWholeFile (path, text, error))
            return nullptr;
        auto why = whyStateTextIsRefused (static_cast<const char*> (text.getData()), text.getSize());
        std::unique_ptr<juce::XmlElement> xml;
        if (why.isEmpty())
        {
            juce::XmlDocument document (text.toString());
            xml = document.getDocumentElement();
            // The parser hands back what it could read of a broken document, so its error decides.
            if (xml == nullptr || document.getLastParseError().isNotEmpty())
                why = "not XML (" + document.getLastParseError() + ")";
        }
        if (why.isEmpty())
            return xml;
        error = "cannot use " + quoted (path) + " as the state: " + why;
        return nullptr;
    }
} // namespace

std::string checkSnapshotSize (const std::string& text)
{
    juce::Point<int> size;
    if (parseSize (juce::String::fromUTF8 (text.c_str()), size))
        return {};
    return ("takes WIDTHxHEIGHT within " + juce::String (minWidth) + "x" + juce::String (minHeight) + " and " + juce::String (maxWidth)
        + "x" + juce::String (maxHeight) + ", not " + quoted (juce::String::fromUTF8 (text.c_str())))
        .toStdString();
}

std::string checkPicturePath (const std::string& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.c_str())).getFileExtension().toLowerCase();
    if (path == "-" || extension == ".png" || extension == ".jpg" || extension == ".jpeg")
        return {};
    return ("must name a .png or .jpg file, or be - for a PNG on standard output, not " + quoted (juce::String::fromUTF8 (path.c_str()))).toStdString();
}

int runSnapshot (const SnapshotOptions& options)
{
    juce::String error;
    const auto programme = Programme::open (juce::String::fromUTF8 (options.file.c_str()), error);
    if (programme == nullptr)
        return fail (error);

    Processor processor;
    if (! options.statePath.empty())
    {
        const auto xml = readState (juce::String::fromUTF8 (options.statePath.c_str()), error);
        if (xml == nullptr)
            return fail (error);
        processor.replaceState (juce::ValueTree::fromXml (*xml), true);
    }

    // Opened before the rendering, so that an unwritable path fails at once.
    const auto outPath = juce::String::fromUTF8 (options.outPath.c_str());
    OutputFile out;
    if (! out.open (outPath, error))
        return failWrite (error);

    Editor editor (processor);
    juce::Point<int> size;
    if (! options.size.empty() && parseSize (juce::String::fromUTF8 (options.size.c_str()), size))
        editor.setSize (size.x, size.y);

    // One block per refresh tick, as a host with a 60 Hz display would interleave them.
    const auto blockSize = juce::jmax (1, juce::roundToInt (programme->sampleRate / refreshHz));
    const auto tickSeconds = (float)(1.0 / refreshHz);
    const auto totalTicks = (juce::int64)std::ceil (options.seconds * refreshHz - 1.0e-9);
    juce::int64 ticks = 0;
    if (totalTicks > 0)
    {
        runThroughProcessor (processor, *programme, blockSize, [&] (juce::int64)
            {
            editor.tick (tickSeconds);
            return ++ticks < totalTicks; });
    }
    // A programme shorter than the time asked for: the transport has stopped, the editor keeps refreshing.
    for (; ticks < totalTicks; ++ticks)
        editor.tick (tickSeconds);

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, (float)options.scale);
    juce::MemoryOutputStream encoded;
    const auto extension = juce::File::createFileWithoutCheckingPath (outPath).getFileExtension().toLowerCase();
    if (extension == ".jpg" || extension == ".jpeg")
        juce::JPEGImageFormat().writeImageToStream (image, encoded);
    else
        juce::PNGImageFormat().writeImageToStream (image, encoded);
    out.write (encoded.getData(), encoded.getDataSize());
    if (! out.commit (error))
        return failWrite (error);
    return 0;
}
} // namespace velmora::cli
