#include "CommandLine.h"
#include "audiofile/OutputFile.h"
#include "audiofile/Programme.h"

#include "editor/Editor.h"
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace velmora::cli
{
namespace
{
    constexpr double refreshHz = Editor::refreshHz;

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
        return parts.size() == 2 && parse (parts[0], minWindowWidth, maxWindowWidth, size.x) && parse (parts[1], minWindowHeight, maxWindowHeight, size.y);
    }

} // namespace

std::string checkSnapshotSize (const std::string& text)
{
    juce::Point<int> size;
    if (parseSize (utf8 (text), size))
        return {};
    return ("takes WIDTHxHEIGHT within " + juce::String (minWindowWidth) + "x" + juce::String (minWindowHeight) + " and " + juce::String (maxWindowWidth)
        + "x" + juce::String (maxWindowHeight) + ", not " + quoted (utf8 (text)))
        .toStdString();
}

std::string checkPicturePath (const std::string& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (utf8 (path)).getFileExtension().toLowerCase();
    if (path == "-" || extension == ".png" || extension == ".jpg" || extension == ".jpeg")
        return {};
    return ("must name a .png or .jpg file, or be - for a PNG on standard output, not " + quoted (utf8 (path))).toStdString();
}

int runSnapshot (const SnapshotOptions& options)
{
    juce::StringArray inputs;
    for (const auto* path : { &options.file, &options.statePath })
        if (! path->empty())
            inputs.add (utf8 (*path));
    if (const auto refusal = findOutputThatIsAnInput (inputs, { utf8 (options.outPath) }); refusal.isNotEmpty())
        return fail (refusal);

    juce::String error;
    const auto programme = Programme::open (utf8 (options.file), error);
    if (programme == nullptr)
        return fail (error);
    // The plug-in's buses, and so its window, are mono or stereo.
    if (programme->numChannels > 2)
        return fail ("cannot show " + quoted (juce::String::fromUTF8 (options.file.c_str())) + ": it has " + juce::String (programme->numChannels)
            + " channels; the plug-in's window shows mono and stereo");

    Processor processor;
    if (! options.statePath.empty())
    {
        const auto statePath = utf8 (options.statePath);
        juce::MemoryBlock text;
        if (! readWholeFile (statePath, text, error))
            return fail (error);
        if (juce::String why; ! restoreStateText (text, processor, why))
            return fail ("cannot use " + quoted (statePath) + " as the state: " + why);
    }

    // Opened before the rendering, so that an unwritable path fails at once.
    const auto outPath = utf8 (options.outPath);
    OutputFile out;
    if (! out.open (outPath, error))
        return failWrite (error);

    Editor editor (processor);
    juce::Point<int> size;
    if (! options.size.empty() && parseSize (utf8 (options.size), size))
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
