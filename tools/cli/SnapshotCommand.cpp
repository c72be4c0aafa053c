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

    bool parsePointer (const juce::String& text, juce::Point<int>& position)
    {
        const auto parts = juce::StringArray::fromTokens (text, ",", {});
        const auto parse = [] (const juce::String& number, int& result)
        {
            const auto digits = number.trim();
            if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 9)
                return false;
            result = digits.getIntValue();
            return true;
        };
        return parts.size() == 2 && parse (parts[0], position.x) && parse (parts[1], position.y);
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

std::string checkSnapshotPointer (const std::string& text)
{
    juce::Point<int> position;
    if (parsePointer (utf8 (text), position))
        return {};
    return ("takes X,Y, two whole numbers of pixels from the window's top-left corner, not " + quoted (utf8 (text))).toStdString();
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
        return fail ("cannot show " + quoted (utf8 (options.file)) + ": it has " + juce::String (programme->numChannels)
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

    Editor editor (processor);
    juce::Point<int> size;
    if (! options.size.empty() && parseSize (utf8 (options.size), size))
        editor.setSize (size.x, size.y);

    // The pointer rests there from the first refresh on, so every read-out has the whole run behind it.
    if (juce::Point<int> pointer; ! options.pointer.empty() && parsePointer (utf8 (options.pointer), pointer))
    {
        if (! editor.getLocalBounds().contains (pointer))
            return fail ("--pointer " + juce::String (pointer.x) + "," + juce::String (pointer.y) + " lies outside the " + juce::String (editor.getWidth()) + "x"
                + juce::String (editor.getHeight()) + " window");
        editor.setPointerOverride (pointer);
    }

    // Opened before the rendering, so that an unwritable path fails at once.
    const auto outPath = utf8 (options.outPath);
    OutputFile out;
    if (! out.open (outPath, error))
        return failWrite (error);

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
    // A run of no time has had no refresh to show the pointer's read-out.
    editor.refreshCursors();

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
