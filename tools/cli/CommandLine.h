#pragma once

#include "audiofile/MessageText.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora
{
class Processor;
}

namespace velmora::cli
{
/** Exit status when an output (a file, a device or standard output) could not be written. */
constexpr int writeFailedStatus = 1;
/** Exit status for bad input of any kind: arguments, or a file that cannot be read or measured. */
constexpr int badInputStatus = 2;

constexpr int defaultBlockSize = 512;
constexpr int maxBlockSize = 65536;
constexpr double defaultSnapshotSeconds = 5.0;
constexpr double maxSnapshotSeconds = 3600.0;
constexpr double minSnapshotScale = 0.25;
constexpr double maxSnapshotScale = 4.0;

/** Text from the command line as given: its bytes kept, also where they are not valid UTF-8 (a file name may be
    any bytes). */
juce::String utf8 (const std::string& text);

/** Prints one line "velmora-cli: message" on stderr and returns badInputStatus. */
int fail (const juce::String& message);

/** Prints one line "velmora-cli: message" on stderr and returns writeFailedStatus. */
int failWrite (const juce::String& message);

/** Prints one line "velmora-cli: warning: message" on stderr. */
void warn (const juce::String& message);

/** Prints text to stdout as UTF-8, unchanged; a failure is remembered for standardOutputError. */
void printOut (const juce::String& text);

/** Prints text to stderr as UTF-8, unchanged. */
void printErr (const juce::String& text);

/** True when what fail, warn and printErr write reaches a terminal: the stderr the tool was started with, also
    while descriptor 2 is sent to /dev/null on another thread. */
bool messagesGoToATerminal();

/** The reason the first write to standard output failed, or an empty string. Flushes stdout first. */
juce::String standardOutputError();

/** Puts /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, before anything else opens a
    file: the next file opened would otherwise take its number (the framework's message-thread socket takes 1) and
    receive what is meant for it. Remembers which were closed. Call first in main. */
void occupyClosedStandardDescriptors();

/** A one-line refusal when an output (a path as typed, "-" for standard output) names the same file as an input
    (a path as typed, "-" for standard input), comparing device and inode after following links; an empty string
    when none does. Paths that do not exist yet, and anything but regular files, are never the same. */
juce::String findOutputThatIsAnInput (const juce::StringArray& inputs, const juce::StringArray& outputs);

/** Reads a whole file given by its path as typed; false with a one-line message naming the path when it cannot. */
bool readWholeFile (const juce::String& path, juce::MemoryBlock& data, juce::String& error);

/** Why a restore would refuse a state's XML text ("not XML", a document type, ...), or an empty string when it
    would read it. */
juce::String whyStateTextIsRefused (const char* text, size_t numBytes);

/** Restores XML text into processor exactly as a host restore of that text would; false, with the reason in why,
    when a restore would ignore it. */
bool restoreStateText (const juce::MemoryBlock& text, Processor& processor, juce::String& why);

/** Most files measured at once. */
constexpr int maxJobs = 256;
/** The loudness targets --target takes, in LUFS. */
constexpr double minTargetLufs = -70.0;
constexpr double maxTargetLufs = 0.0;

/** What the measure command was asked to do. */
struct MeasureOptions
{
    std::vector<std::string> files; // none for the demo programme; "-" is standard input
    bool json = false;
    std::string seriesPath; // empty for none, "-" for standard output, or a folder for one CSV per file
    int blockSize = defaultBlockSize;
    int jobs = 0; // files measured at once; 0 for one per core available
    bool hasTarget = false;
    double targetLufs = 0.0;
};

/** What the snapshot command was asked to do. */
struct SnapshotOptions
{
    std::string file; // empty for the demo programme
    std::string outPath; // "-" for standard output
    std::string statePath;
    std::string size; // "WIDTHxHEIGHT", empty for the editor's default
    double scale = 1.0;
    double seconds = defaultSnapshotSeconds;
    std::string pointer; // "X,Y" in the window's logical pixels, empty for none
};

/** An empty string when text is a window size snapshot accepts, otherwise why not. */
std::string checkSnapshotSize (const std::string& text);

/** An empty string when text is a pointer position snapshot accepts (X,Y: two whole numbers of pixels), otherwise
    why not. Whether it lies inside the window is checked once the window's size is known. */
std::string checkSnapshotPointer (const std::string& text);

/** An empty string when the picture format of path is known (.png, .jpg, .jpeg or "-"), otherwise why not. */
std::string checkPicturePath (const std::string& path);

/** The commands; each returns the process's exit status. */
int runMeasure (const MeasureOptions& options);
int runStateDefault();
int runStateSchema();
int runStateShow (const juce::String& chunkPath);
int runStateSanitise (const juce::String& xmlPath);
int runGallery (const juce::String& directory);
int runSnapshot (const SnapshotOptions& options);
} // namespace velmora::cli
