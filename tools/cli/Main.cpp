// The tool's command line: every command, option and limit is declared here once, and CLI11 derives the help of
// each command, --version and the checks of every value from it.
#include "CommandLine.h"
#include "audiofile/OutputFile.h"

#include <juce_events/juce_events.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iostream>

namespace
{
using namespace velmora::cli;
using velmora::quoted;
using velmora::reasonFor;

constexpr const char* description = "Velmora command-line tool: measures audio through the plug-in's own processor and "
                                    "renders its window and theme.";
constexpr const char* footer = "Exit status: 0 when done, 1 when an output could not be written, 2 for bad arguments "
                               "or an input that cannot be read or measured.";

std::string plainNumber (double value)
{
    return juce::String (value).toStdString();
}

// Accepts plain decimal notation only (CLI11 alone would read "010" as octal) and rewrites the value so that the
// conversion after it reads what was checked.
CLI::Validator numberBetween (double min, double max, bool whole, const std::string& what)
{
    const auto check = [=] (std::string& text) -> std::string
    {
        const auto value = utf8 (text).trim();
        const auto allowed = whole ? "0123456789" : "0123456789.eE+-";
        const auto number = value.getDoubleValue();
        if (value.isNotEmpty() && value.containsOnly (allowed) && value.length() <= 12 && std::isfinite (number) && number >= min && number <= max)
        {
            text = whole ? std::to_string ((long long)number) : value.toStdString();
            return {};
        }
        return "takes " + what + " from " + plainNumber (min) + " to " + plainNumber (max) + ", not " + quoted (utf8 (text)).toStdString();
    };
    return CLI::Validator (check, "");
}

CLI::Validator checkedBy (std::string (*check) (const std::string&))
{
    return CLI::Validator ([check] (std::string& text)
        { return check (text); },
        "");
}

// CLI11 words an unknown or missing command as an unexpected argument or "a subcommand is required"; this names
// the command and the choices.
std::string checkCommandWords (CLI::App& app, const std::vector<std::string>& args)
{
    auto* level = &app;
    for (size_t i = 0;; ++i)
    {
        const auto commands = level->get_subcommands ([] (CLI::App*)
            { return true; });
        if (commands.empty())
            return {};
        std::string names;
        for (const auto* command : commands)
            names += (names.empty() ? "" : ", ") + command->get_name();
        const auto name = level == &app ? std::string ("velmora-cli") : level->get_name();
        if (i >= args.size() || args[i].rfind ("-", 0) == 0)
        {
            const auto asksForHelp = i < args.size() && (args[i] == "-h" || args[i] == "--help" || args[i] == "--version");
            return asksForHelp ? std::string() : name + " takes a command: " + names + " (see --help)";
        }
        const auto found = std::find_if (commands.begin(), commands.end(), [&] (const CLI::App* command)
            { return command->get_name() == args[i]; });
        if (found == commands.end())
            return "unknown command " + quoted (utf8 (args[i])).toStdString() + "; " + name + " takes " + names + " (see --help)";
        level = *found;
    }
}

// Help and the version went to std::cout: a status of 1 when they could not be written.
int printedToStandardOutput (int status)
{
    std::cout.flush();
    if (const auto why = velmora::whyStandardOutputCannotBeWritten(); why.isNotEmpty())
        return failWrite ("cannot write to standard output: " + why);
    if (! std::cout.good())
        return failWrite ("cannot write to standard output: " + reasonFor (errno != 0 ? errno : EIO));
    return status;
}

// One line, whatever CLI11 says; it names the option or the command at fault.
int usageError (const CLI::ParseError& error)
{
    // Its sentences start with a capital, but not its option and argument names.
    juce::String message (error.what());
    if (juce::CharacterFunctions::isUpperCase (message[0]) && juce::CharacterFunctions::isLowerCase (message[1]))
        message = message.substring (0, 1).toLowerCase() + message.substring (1);
    return fail (message + " (see --help)");
}
} // namespace

int main (int argc, char* argv[])
{
    occupyClosedStandardDescriptors();

    // A file-size limit then fails the write, which is reported, instead of killing the tool silently.
    std::signal (SIGXFSZ, SIG_IGN);
    static_assert (maxJobs + 1 <= velmora::OutputFile::maxOpenAtOnce, "each file measured at once may write a series");
    velmora::OutputFile::removeTemporariesOnSignals();

    CLI::App app (description, "velmora-cli");
    app.set_version_flag ("--version", std::string ("velmora-cli ") + JucePlugin_VersionString, "Print the version and exit");
    app.require_subcommand (1);
    app.footer (footer);
    app.get_formatter()->column_width (34);

    MeasureOptions measureOptions;
    auto& measure = *app.add_subcommand ("measure", "Measure each FILE (or the built-in demo programme): integrated loudness, loudness "
                                                    "range, true peak, momentary and short-term loudness; with several files also the album.");
    measure.add_option ("FILE", measureOptions.files, "Audio files: WAV, RF64, W64, AIFF, CAF, FLAC, MP3, Ogg Vorbis, Opus and more, mono or "
                                                      "stereo; - reads standard input")
        ->type_name ("");
    measure.add_flag ("--json", measureOptions.json, "Print JSON instead of the text report");
    measure.add_option ("--series", measureOptions.seriesPath, "Write one CSV row per 100 ms block (- for standard output; a folder for one CSV per file)")->type_name ("OUT.csv");
    measure.add_option ("--target", measureOptions.targetLufs, "Also give the gain to reach this integrated loudness, and the true peak after it")
        ->type_name ("LUFS")
        ->check (numberBetween (minTargetLufs, maxTargetLufs, false, "a loudness in LUFS"));
    measure.add_option ("--jobs", measureOptions.jobs, "Files measured at once (default: one per core; 1 measures them one after another)")
        ->type_name ("N")
        ->check (numberBetween (1, maxJobs, true, "a whole number of files"));
    measure.add_option ("--block", measureOptions.blockSize, "Host block size in samples (default " + std::to_string (defaultBlockSize) + ")")
        ->type_name ("N")
        ->check (numberBetween (1, maxBlockSize, true, "a whole number of samples"));

    auto& state = *app.add_subcommand ("state", "Print the arrangement inside a saved chunk, the default one, what a restore installs, or the state's format.");
    state.require_subcommand (1);
    std::string chunkPath, xmlPath;
    auto& stateDefault = *state.add_subcommand ("default", "Print the arrangement a fresh instance starts with, as XML");
    auto& stateShow = *state.add_subcommand ("show", "Print the XML inside a state chunk saved by a host (or a VST3 preset holding it), as it is");
    stateShow.add_option ("CHUNK_FILE", chunkPath, "The saved chunk, or a VST3 preset stream (.vstpreset)")->type_name ("")->required();
    auto& stateSanitise = *state.add_subcommand ("sanitise", "Print what restoring the XML would install");
    stateSanitise.add_option ("IN.xml", xmlPath, "The arrangement as XML")->type_name ("")->required();
    auto& stateSchema = *state.add_subcommand ("schema", "Print the format of the saved state: every property with its type, range and default, every panel type and option");

    std::string galleryFolder;
    auto& gallery = *app.add_subcommand ("gallery", "Render the ten palettes and the styled controls as PNG files into a folder.");
    gallery.add_option ("OUT_DIR", galleryFolder, "The folder, made when missing")->type_name ("")->required();

    SnapshotOptions snapshotOptions;
    auto& snapshot = *app.add_subcommand ("snapshot", "Run FILE (or the demo programme) through the plug-in and paint its window "
                                                      "into a picture; no display is needed.");
    snapshot.add_option ("FILE", snapshotOptions.file, "Audio file, as for measure")->type_name ("");
    snapshot.add_option ("--out", snapshotOptions.outPath, "The picture: .png or .jpg (- for a PNG on standard output)")
        ->type_name ("OUT.png")
        ->required()
        ->check (checkedBy (checkPicturePath));
    snapshot.add_option ("--state", snapshotOptions.statePath, "The arrangement as XML (as state default prints it)")->type_name ("STATE.xml");
    snapshot.add_option ("--size", snapshotOptions.size, "Window size in logical pixels")->type_name ("WxH")->check (checkedBy (checkSnapshotSize));
    snapshot.add_option ("--scale", snapshotOptions.scale, "Display scale of the picture (default 1)")
        ->type_name ("S")
        ->check (numberBetween (minSnapshotScale, maxSnapshotScale, false, "a number"));
    snapshot.add_option ("--pointer", snapshotOptions.pointer, "Paint the window as if the mouse rested at X,Y (logical pixels from its "
                                                               "top-left corner) the whole time, showing the read-out there")
        ->type_name ("X,Y")
        ->check (checkedBy (checkSnapshotPointer));
    snapshot.add_option ("--seconds", snapshotOptions.seconds, "Seconds of audio time to run (default " + plainNumber (defaultSnapshotSeconds) + ")")
        ->type_name ("T")
        ->check (numberBetween (0.0, maxSnapshotSeconds, false, "a number of seconds"));

    // "help" as a command is an older spelling of --help.
    std::vector<std::string> args (argv + 1, argv + argc);
    if (! args.empty() && args.front() == "help")
        args.front() = "--help";
    if (args.empty())
    {
        std::cerr << app.help();
        return badInputStatus;
    }
    if (const auto problem = checkCommandWords (app, args); ! problem.empty())
        return fail (utf8 (problem));
    std::reverse (args.begin(), args.end());

    try
    {
        app.parse (args);
    }
    catch (const CLI::CallForHelp& e)
    {
        return printedToStandardOutput (app.exit (e, std::cout, std::cerr));
    }
    catch (const CLI::CallForVersion& e)
    {
        return printedToStandardOutput (app.exit (e, std::cout, std::cerr));
    }
    catch (const CLI::ParseError& e)
    {
        return usageError (e);
    }

    // Results that cannot reach standard output fail at once, before any work (only a snapshot into a file writes
    // nothing there).
    if (const auto why = velmora::whyStandardOutputCannotBeWritten(); why.isNotEmpty() && (! snapshot.parsed() || snapshotOptions.outPath == "-"))
        return failWrite ("cannot write to standard output: " + why);

    // Fonts, images and components need the framework's GUI side, though nothing is shown.
    const juce::ScopedJuceInitialiser_GUI juce;
    auto status = badInputStatus;
    measureOptions.hasTarget = measure.count ("--target") > 0;
    if (measure.parsed())
        status = runMeasure (measureOptions);
    else if (stateDefault.parsed())
        status = runStateDefault();
    else if (stateSchema.parsed())
        status = runStateSchema();
    else if (stateShow.parsed())
        status = runStateShow (utf8 (chunkPath));
    else if (stateSanitise.parsed())
        status = runStateSanitise (utf8 (xmlPath));
    else if (gallery.parsed())
        status = runGallery (utf8 (galleryFolder));
    else if (snapshot.parsed())
        status = runSnapshot (snapshotOptions);

    // An input that could not be measured outranks a failed write in the status, as for any output.
    if (const auto reason = standardOutputError(); reason.isNotEmpty())
        return std::max (status, failWrite ("cannot write to standard output: " + reason));
    return status;
}
