#include "CommandLine.h"

#include <juce_events/juce_events.h>

namespace
{
constexpr const char* usage = "Velmora command-line tool\n"
                              "\n"
                              "  velmora-cli measure [FILE] [--json] [--series OUT.csv] [--block N]\n"
                              "      Measures FILE (WAV, AIFF or FLAC; the built-in demo programme without FILE) through the plug-in's\n"
                              "      processor: integrated loudness, loudness range, true peak, momentary and short-term loudness.\n"
                              "  velmora-cli state show CHUNK_FILE | state default | state sanitise IN.xml\n"
                              "      Prints the arrangement inside a saved chunk, the default arrangement, or what a restore would install.\n"
                              "  velmora-cli gallery OUT_DIR\n"
                              "      Renders the palettes and the styled controls as PNG files.\n"
                              "  velmora-cli snapshot [FILE] --out OUT.png [--state STATE.xml] [--size WxH] [--scale S] [--seconds T]\n"
                              "      Runs audio through the plug-in and paints its window into a PNG.\n";

struct Command
{
    const char* name;
    int (*run) (const juce::StringArray&);
};

constexpr Command commands[] = {
    { "measure", velmora::cli::runMeasure },
    { "state", velmora::cli::runState },
    { "gallery", velmora::cli::runGallery },
    { "snapshot", velmora::cli::runSnapshot },
};
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args.isEmpty())
    {
        std::fputs (usage, stderr);
        return velmora::cli::badInputStatus;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help")
    {
        velmora::cli::printOut (usage);
        return 0;
    }

    // Fonts, images and components need the framework's GUI side, though nothing is shown.
    const juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& command : commands)
        if (args[0] == command.name)
            return command.run (juce::StringArray (args.begin() + 1, args.size() - 1));

    return velmora::cli::fail ("unknown command \"" + args[0] + "\" (try --help)");
}
