#pragma once

#include "dsp/LoudnessMeter.h"
#include "dsp/TruePeakMeter.h"
#include "processor/SampleRing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace velmora
{
namespace test
{
    struct ProcessorMeters;
}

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

    /** A new Editor on this processor; defined with the plug-in's entry points (plugin/PluginEntry.cpp), so the
        processor and what it includes know nothing of the window. Message thread. */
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
    /** Installs a saved arrangement, sanitised, and bumps the state generation; a chunk that is not the framework's XML
        chunk, that the XML reader refuses (isReadableStateChunk) or that does not parse is ignored. Any thread. */
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** A deep copy of the arrangement. Any thread but the audio thread. */
    juce::ValueTree copyState() const;
    /** Sanitises the tree and installs it; bumpGeneration tells an open editor to reload. Any thread but the audio
        thread. */
    void replaceState (const juce::ValueTree& tree, bool bumpGeneration);
    /** Installs the tree as replaceState (tree, false) does, but only while the state generation still equals
        expectedGeneration: returns false and installs nothing when a host restore came in since. Any thread but the
        audio thread. */
    bool replaceStateIfGeneration (const juce::ValueTree& tree, int expectedGeneration);

    /** Asks the audio thread to clear loudness and the true-peak maximum before its next block. Any thread. */
    void requestLoudnessReset() noexcept;

    /** How many times a state from the host was installed; an editor that saw another number reloads. Any thread. */
    int getStateGeneration() const noexcept { return stateGeneration.load(); }

    /** The loudness meter, to read: its readings are atomics, and its histograms and history may be read while the
        audio thread writes them (a torn read shows in one frame). Any thread. */
    const LoudnessMeter& getLoudness() const noexcept { return loudness; }
    /** Largest true-peak magnitude since the last reset, linear (1.0 = full scale). Any thread. */
    float getTruePeakMax() const noexcept { return truePeakMax.load(); }
    /** NaN or infinite input samples since the last loudness reset (or prepareToPlay), over all channels; the
        meters measured each as silence. Any thread. */
    juce::uint64 getNonFiniteSamples() const noexcept { return nonFiniteSamples.load(); }
    /** Whether a loudness reset waits for the next block with samples. Any thread. */
    bool isLoudnessResetPending() const noexcept { return loudness.resetRequested.load() || truePeakResetRequested.load(); }

    /** Sample rate last given to prepareToPlay (48 kHz before the first), in Hz. Any thread. */
    double getPreparedSampleRate() const noexcept { return currentSampleRate.load(); }
    /** The host's number of input channels at the last block (2 before the first). Any thread. */
    int getLastBlockChannels() const noexcept { return numInputChannels.load(); }
    /** The audio thread's copy of the state's "resetOnPlay". Any thread. */
    bool isResetOnPlayEnabled() const noexcept { return resetOnPlayEnabled.load(); }

    /** Moves up to maxSamples of the input samples waiting in the ring into the two outputs, oldest first, and
        returns how many; values that are not finite come out as 0 and magnitudes are limited (SampleRing::read).
        The one consumer's call (the editor's timer). */
    int readSamples (float* leftOut, float* rightOut, int maxSamples) noexcept { return sampleRing.read (leftOut, rightOut, maxSamples); }
    /** Lets every sample waiting in the ring go unread. The one consumer's call. */
    void discardWaitingSamples() noexcept { sampleRing.discard(); }
    /** How many input samples wait in the ring. Any thread; exact only for the consumer. */
    int getNumSamplesWaiting() const noexcept { return sampleRing.getNumWaiting(); }

private:
    // The tests' one way to the meters' write side, defined only under tests/ (support/MeterTestSupport.h).
    friend struct test::ProcessorMeters;

    std::atomic<int> stateGeneration { 0 };
    SampleRing sampleRing;
    LoudnessMeter loudness;
    std::atomic<float> truePeakMax { 0.0f };
    std::atomic<double> currentSampleRate { 48000.0 };
    std::atomic<bool> resetOnPlayEnabled { true };
    std::atomic<int> numInputChannels { 2 };
    TruePeakMeter truePeak;
    std::atomic<bool> truePeakResetRequested { false };
    std::atomic<juce::uint64> nonFiniteSamples { 0 };
    /** Audio thread only: the transport's playing flag at the last block that had a position. */
    bool wasPlaying = false;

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
