#pragma once

#include "audiofile/Programme.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace velmora::app
{
/**
    A file decoded ahead of the audio thread: a thread of its own reads it into a lock-free ring of a few seconds,
    which the audio thread drains (the single consumer). Seeking happens only while the audio thread is kept away
    from the ring (the engine's lock), so it can empty the ring safely. An analysis at full speed reads the same
    open file, with the reading thread held meanwhile, so what is analysed is always what plays.
*/
class FilePlayer final : private juce::Thread
{
public:
    /** Samples the ring holds: about 2.7 s at 48 kHz. */
    static constexpr int ringCapacity = 1 << 17;

    /** Starts reading the file from its start. */
    explicit FilePlayer (std::unique_ptr<Programme> reader);
    ~FilePlayer() override;

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    /** Samples the file's header announces, or 0 when it does not say. */
    juce::int64 getExpectedLength() const noexcept { return expectedLength; }

    /** Goes to a sample: empties the ring and reads on from there (also after an analysis). Message thread, while
        the audio thread is kept away from the ring. */
    void seek (juce::int64 sample);

    /** Holds the reading thread and goes to the file's start, for an analysis to read the file itself until the
        next seek. Message thread, while the audio thread is kept away from the ring. */
    void holdForAnalysis();
    /** While held: reads up to numSamples from where the analysis stands, as Programme::read. Message thread. */
    int readForAnalysis (juce::AudioBuffer<float>& dest, int numSamples);
    /** What the command-line tool would warn about the file read to its end so far, one line each. Message
        thread. */
    juce::StringArray describeWarnings (juce::uint64 nonFiniteSamples);

    /** Audio thread: the ring's read side. */
    juce::AbstractFifo& getFifo() noexcept { return fifo; }
    const juce::AudioBuffer<float>& getRing() const noexcept { return ring; }
    /** Whether the reader reached the end, so that what the ring holds is all that is left. Any thread. */
    bool hasReadToTheEnd() const noexcept { return readToTheEnd.load(); }

private:
    void run() override;

    juce::CriticalSection readerLock;
    std::unique_ptr<Programme> reader;
    double sampleRate;
    int numChannels;
    juce::int64 expectedLength;
    bool heldForAnalysis = false; // guarded by readerLock
    juce::AbstractFifo fifo { ringCapacity };
    juce::AudioBuffer<float> ring;
    juce::AudioBuffer<float> chunk;
    std::atomic<bool> readToTheEnd { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};
} // namespace velmora::app
