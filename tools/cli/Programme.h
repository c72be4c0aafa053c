#pragma once

#include "processor/Processor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace velmora::cli
{
/** Audio to measure: a decoded file or the built-in demo programme, read block by block. */
class Programme
{
public:
    virtual ~Programme() = default;

    /** Opens a WAV, AIFF or FLAC file; null with a one-line reason in error when it cannot be measured. */
    static std::unique_ptr<Programme> openFile (const juce::File& file, juce::String& error);
    /** The file at a path relative to the working folder, or the demo programme for an empty path; null with a
        one-line reason in error when the file cannot be measured. */
    static std::unique_ptr<Programme> open (const juce::String& path, juce::String& error);
    /** The deterministic demo programme (about 30 s of stereo music-like material at 48 kHz). */
    static std::unique_ptr<Programme> demo();

    /** Reads up to numSamples into the first channels of dest from sample 0 and returns how many were read. */
    virtual int read (juce::AudioBuffer<float>& dest, int numSamples) = 0;

    juce::String name;
    double sampleRate = 48000.0;
    int numChannels = 2;
    juce::int64 lengthInSamples = 0;
};

/**
    Runs a whole programme through the processor as a host does: the mono or stereo layout, prepareToPlay at the
    programme's rate, then processBlock in blocks of blockSize. afterBlock is called after every block with the
    number of samples processed so far; returning false stops early.
*/
void runThroughProcessor (Processor& processor, Programme& programme, int blockSize,
    const std::function<bool (juce::int64 samplesDone)>& afterBlock);
} // namespace velmora::cli
