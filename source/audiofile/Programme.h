#pragma once

#include "audiofile/ChannelLayout.h"
#include "processor/Processor.h"

#include <functional>
#include <memory>

namespace velmora
{
/** Lowest sample rate measured: the telephone rate, where the K-weighting stays within about half a decibel of
    its analogue curve up to 0.45 fs. Its shelf is pre-warped with tan (pi f0 / fs), which breaks as fs falls to
    2 f0 = 3364 Hz; at 4 kHz the curve is already more than a decibel off. */
constexpr double minSampleRate = 8000.0;
/** Highest sample rate measured. */
constexpr double maxSampleRate = 768000.0;

/** Audio to measure: a decoded file or the built-in demo programme, read block by block. */
class Programme
{
public:
    virtual ~Programme() = default;

    /** Opens an audio file at a path as typed (relative to the working folder); null with a one-line reason in
        error when it cannot be measured. */
    static std::unique_ptr<Programme> openFile (const juce::String& path, juce::String& error);
    /** The audio on standard input: a file given with "<" as that file, or a stream (a WAV as ffmpeg or sox write
        it into a pipe, FLAC, or any format the reader knows), kept in a temporary file that nothing else sees. A
        path that names a pipe (such as "<(...)" or /dev/stdin) is read the same way. */
    static std::unique_ptr<Programme> openStandardInput (juce::String& error);
    /** The file at a path, standard input for "-", or the demo programme for an empty path. */
    static std::unique_ptr<Programme> open (const juce::String& path, juce::String& error);
    /** The deterministic demo programme (about 30 s of stereo music-like material at 48 kHz). */
    static std::unique_ptr<Programme> demo();

    /** Reads up to numSamples into the first channels of dest from sample 0 and returns how many were read; 0 at
        the end of what the file holds. */
    virtual int read (juce::AudioBuffer<float>& dest, int numSamples) = 0;

    /** Goes to a sample from the start, for the next read; false when the reader cannot go there. */
    virtual bool seek (juce::int64 sample) = 0;

    /** After reading from the start to the end: one line saying that the file held less audio than its header announced (cut
        short, or written as a stream without sizes), or an empty string. */
    virtual juce::String lengthWarning() const { return {}; }

    /** Seconds of audio read so far. */
    double secondsRead() const { return (double)samplesRead / sampleRate; }

    juce::String name;
    /** How messages name it: the path as typed in quotes, or "standard input". */
    juce::String label;
    double sampleRate = 48000.0;
    int numChannels = 2;
    /** Where the channels of a file of 3 to 8 channels play; empty speakers for mono and stereo. */
    ChannelLayout layout;
    juce::int64 expectedLength = 0; // samples the header announces, 0 when it does not say
    juce::int64 samplesRead = 0;
};

/** Tells openStandardInput that standard input was closed when the program started (it now reads /dev/null). */
void noteStandardInputWasClosed();

/** "21.0 s", "3 min 12.4 s" or "6 h 12 min": a length for a message. */
juce::String describeDuration (double seconds);

/** What measuring a programme read to its end has to say about it: that the file held less than its header
    announced (lengthWarning), that samples were not numbers (measured as silence); one line each, or none. */
juce::StringArray describeMeasurementWarnings (const Programme& programme, juce::uint64 nonFiniteSamples);

/** Sets the processor up as a host does for a programme: the mono or stereo layout of its channels, then
    prepareToPlay at its rate, which clears the readings. */
void prepareProcessorFor (Processor& processor, int numChannels, double sampleRate, int blockSize);

/**
    Runs a whole programme through the processor as a host does: the mono or stereo layout, prepareToPlay at the
    programme's rate, then processBlock in blocks of blockSize. afterBlock is called after every block with the
    number of samples processed so far; returning false stops early.
*/
void runThroughProcessor (Processor& processor, Programme& programme, int blockSize,
    const std::function<bool (juce::int64 samplesDone)>& afterBlock);
} // namespace velmora
