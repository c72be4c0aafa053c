#pragma once

#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"
#include "processor/SampleRing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace velmora
{
/**
    The plug-in's audio side: passes audio through untouched, measures loudness and true peak, copies every input
    sample into the ring for the editor, and owns the saved arrangement.
*/
class Processor : public juce::AudioProcessor
{
public:
    Processor();
    ~Processor() override;

    using juce::AudioProcessor::processBlock;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override { }
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    /** Audio thread: no allocation, no lock, no system call. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    const juce::String getName() const override { return "Velmora"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override { }
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override { }

    /** Writes the arrangement as the framework's XML chunk. Any thread. */
    void getStateInformation (juce::MemoryBlock& destData) override;
    /** Installs a saved arrangement, sanitised, and bumps stateGeneration; a chunk that is not the framework's XML
        chunk, that the XML reader refuses (isReadableStateChunk) or that does not parse is ignored. Any thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** A deep copy of the arrangement. Any thread but the audio thread. */
    juce::ValueTree copyState() const;
    /** Sanitises the tree and installs it; bumpGeneration tells an open editor to reload. Any thread but the audio
        thread. */
    void replaceState (const juce::ValueTree& tree, bool bumpGeneration);
    /** Installs the tree as replaceState (tree, false) does, but only while stateGeneration still equals
        expectedGeneration: returns false and installs nothing when a host restore came in since. Any thread but the
        audio thread. */
    bool replaceStateIfGeneration (const juce::ValueTree& tree, int expectedGeneration);

    /** Asks the audio thread to clear loudness and the true-peak maximum before its next block. Any thread. */
    void requestLoudnessReset() noexcept;

    /** Grows each time a state from the host is installed. */
    std::atomic<int> stateGeneration { 0 };
    SampleRing sampleRing;
    LoudnessMeter loudness;
    /** Largest true-peak magnitude since the last reset, linear (1.0 = full scale). */
    std::atomic<float> truePeakMax { 0.0f };
    /** Sample rate last given to prepareToPlay, in Hz. */
    std::atomic<double> currentSampleRate { 48000.0 };
    /** Audio-thread copy of the state's "resetOnPlay". */
    std::atomic<bool> resetOnPlayEnabled { true };
    /** The host's number of input channels at the last block. */
    std::atomic<int> numInputChannels { 2 };
    TruePeakMeter truePeak;
    std::atomic<bool> truePeakResetRequested { false };
    /** NaN or infinite input samples since the last loudness reset (or prepareToPlay), over all channels; the
        meters measured each as silence. */
    std::atomic<juce::uint64> nonFiniteSamples { 0 };
    /** Audio thread only: the transport's playing flag at the last block that had a position. */
    bool wasPlaying = false;

private:
    /** Performs a pending true-peak reset, which also restarts the non-finite count. Audio thread. */
    void consumeTruePeakReset() noexcept;

    /** Installs an already sanitised tree and its reset-on-play flag; the caller holds stateLock. */
    void installLocked (juce::ValueTree sanitised);

    /** Samples per pass when a block holding NaN or infinities is measured from a cleaned copy. */
    static constexpr int scrubChunk = 1024;
    std::array<float, scrubChunk> scrubbedLeft {}, scrubbedRight {};

    juce::CriticalSection stateLock;
    juce::ValueTree state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
} // namespace velmora
