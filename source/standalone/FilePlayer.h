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
    from the ring (the engine's lock), so it can empty the ring safely.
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

    /** Goes to a sample: empties the ring and reads on from there. Message thread, while the audio thread is kept
        away from the ring. */
    void seek (juce::int64 sample);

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
    juce::AbstractFifo fifo { ringCapacity };
    juce::AudioBuffer<float> ring;
    juce::AudioBuffer<float> chunk;
    std::atomic<bool> readToTheEnd { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePlayer)
};
} // namespace velmora::app
