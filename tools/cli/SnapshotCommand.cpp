#include "CommandLine.h"
#include "Programme.h"

#include "editor/Editor.h"
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>
#include <optional>

namespace velmora::cli
{
namespace
{
    constexpr double refreshHz = 60.0; // the editor's refresh rate
    constexpr double defaultSeconds = 5.0;
    constexpr double maxSeconds = 3600.0;
    constexpr double minScale = 0.25;
    constexpr double maxScale = 4.0;

    struct SnapshotOptions
    {
        juce::String file;
        juce::String outPath;
        juce::String statePath;
        std::optional<juce::Point<int>> size;
        double scale = 1.0;
        double seconds = defaultSeconds;
    };

    bool parseSize (const juce::String& text, juce::Point<int>& size)
    {
        const auto parts = juce::StringArray::fromTokens (text.toLowerCase(), "x", {});
        return parts.size() == 2 && parseInt (parts[0], minWindowWidth, maxWindowWidth, size.x) && parseInt (parts[1], minWindowHeight, maxWindowHeight, size.y);
    }

    std::optional<SnapshotOptions> parseOptions (const juce::StringArray& args, juce::String& error)
    {
        SnapshotOptions options;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (arg == "--out" || arg == "--state" || arg == "--size" || arg == "--scale" || arg == "--seconds")
            {
                juce::String value;
                if (! takeOptionValue (args, i, value, error))
                    return std::nullopt;
                if (arg == "--out")
                    options.outPath = value;
                else if (arg == "--state")
                    options.statePath = value;
                else if (arg == "--size")
                {
                    juce::Point<int> size;
                    if (! parseSize (value, size))
                    {
                        error = "--size takes WIDTHxHEIGHT within " + juce::String (minWindowWidth) + "x" + juce::String (minWindowHeight) + " and "
                            + juce::String (maxWindowWidth) + "x" + juce::String (maxWindowHeight) + ", not \"" + value + "\"";
                        return std::nullopt;
                    }
                    options.size = size;
                }
                else if (arg == "--scale" && ! parseDouble (value, minScale, maxScale, options.scale))
                {
                    error = "--scale takes a number from " + juce::String (minScale) + " to " + juce::String (maxScale) + ", not \"" + value + "\"";
                    return std::nullopt;
                }
                else if (arg == "--seconds" && ! parseDouble (value, 0.0, maxSeconds, options.seconds))
                {
                    error = "--seconds takes a number of seconds from 0 to " + juce::String (maxSeconds) + ", not \"" + value + "\"";
                    return std::nullopt;
                }
            }
            else if (! takeFileArgument (arg, options.file, error))
                return std::nullopt;
        }
        if (options.outPath.isEmpty())
        {
            error = "snapshot needs --out OUT.png";
            return std::nullopt;
        }
        return options;
    }

    std::unique_ptr<juce::XmlElement> readState (const juce::String& path, juce::String& error)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        juce::MemoryBlock text;
        if (! file.existsAsFile())
            error = "no such state file: " + path;
        else if (file.getSize() >= std::numeric_limits<int>::max() || ! file.loadFileAsData (text))
            error = "cannot read " + path;
        else if (! isReadableStateXml (static_cast<const char*> (text.getData()), text.getSize()))
            error = path + " has a document type or more than " + juce::String (maxStateXmlElements) + " elements; a restore would ignore it";
        if (error.isNotEmpty())
            return nullptr;

        juce::XmlDocument document (text.toString());
        auto xml = document.getDocumentElement();
        // The parser hands back what it could read of a broken document, so its error decides.
        const auto parseError = document.getLastParseError();
        if (xml == nullptr || parseError.isNotEmpty())
        {
            error = "cannot parse " + path + " as XML" + (parseError.isNotEmpty() ? ": " + parseError : juce::String());
            return nullptr;
        }
        return xml;
    }
} // namespace

int runSnapshot (const juce::StringArray& args)
{
    juce::String error;
    const auto options = parseOptions (args, error);
    if (! options)
        return fail (error);

    const auto programme = Programme::open (options->file, error);
    if (programme == nullptr)
        return fail (error);

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (options->outPath);
    if (outFile.isDirectory())
        return fail ("cannot write " + outFile.getFullPathName() + ": it is a folder");

    Processor processor;
    if (options->statePath.isNotEmpty())
    {
        const auto xml = readState (options->statePath, error);
        if (xml == nullptr)
            return fail (error);
        processor.replaceState (juce::ValueTree::fromXml (*xml), true);
    }

    Editor editor (processor);
    if (options->size)
        editor.setSize (options->size->x, options->size->y);

    // One block per refresh tick, as a host with a 60 Hz display would interleave them.
    const auto blockSize = juce::jmax (1, juce::roundToInt (programme->sampleRate / refreshHz));
    const auto tickSeconds = (float)(1.0 / refreshHz);
    const auto totalTicks = (juce::int64)std::ceil (options->seconds * refreshHz - 1.0e-9);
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

    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, (float)options->scale);
    outFile.deleteFile();
    juce::FileOutputStream stream (outFile);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        return fail ("cannot write " + outFile.getFullPathName());
    stream.flush();
    if (stream.getStatus().failed())
        return fail ("cannot write " + outFile.getFullPathName() + ": " + stream.getStatus().getErrorMessage());
    return 0;
}
} // namespace velmora::cli
