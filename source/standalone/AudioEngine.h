#pragma once

#include "audiofile/Programme.h"
#include "processor/Processor.h"
#include "standalone/FilePlayer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>

namespace velmora::app
{
/**
    What the app runs on the audio device. The source is the device's input or a file. The input is never muted: a
    meter needs no output at all, so the output stays silent unless monitoring is on, and no feedback loop can arise
    by default. A file plays in real time through the meters at its own sample rate (the output, when monitoring,
    is resampled to the device's), or is analysed at full speed on the message thread, which fills every meter as
    if the file had played to its end.

    The processor is prepared again only when what feeds it changes (the source, the rate or the number of
    channels), so a device that restarts at the same settings keeps the readings. The transport is the processor's
    play head: starting a file is a transport start, so the plug-in's "reset on play" applies as in a host.
*/
class AudioEngine final : public juce::AudioIODeviceCallback,
                          private juce::AudioPlayHead
{
public:
    enum class Transport
    {
        live,
        paused,
        playing,
        analysing
    };

    /** The processor must outlive the engine, and the engine the device callback. */
    explicit AudioEngine (Processor& processorToRun);
    ~AudioEngine() override;

    /** Whether the output carries what is metered. Any thread. */
    void setMonitoring (bool on) noexcept { monitoring.store (on); }
    bool isMonitoring() const noexcept { return monitoring.load(); }

    /** The running device's sample rate, or 0 when none runs. Any thread. */
    double getDeviceSampleRate() const noexcept { return deviceRate.load(); }

    /** Meters the device's input again. Message thread. */
    void useLiveInput();
    /** Meters the player's file from where it stands, paused; the player must stay until useLiveInput or the next
        useFile. Message thread. */
    void useFile (FilePlayer& player);
    /** Starts or stops the file (playing needs a running device). Message thread. */
    void setPlaying (bool shouldPlay);
    /** Goes to a sample of the file. Message thread. */
    void seek (juce::int64 sample);
    Transport getTransport() const noexcept { return transport.load(); }
    /** The file's sample the meters have reached. Any thread. */
    juce::int64 getFilePosition() const noexcept { return position.load(); }

    /**
        Analyses the file in use (useFile) at full speed from its start, reading it through its player, in slices
        that each take about budgetMs, so that the window keeps drawing: after each refresh's worth of audio
        (1/refreshHz s), afterRefresh is called, for the editor to drain the ring into its panels as a refresh
        would. The file plays again only after a seek. Message thread.
    */
    class Analysis
    {
    public:
        Analysis (AudioEngine& engine, int refreshHz, std::function<void (float)> afterRefresh);
        /** An analysis that did not finish leaves the file paused where it stopped. */
        ~Analysis();

        /** Analyses on for about budgetMs; true when the file has been read to its end. */
        bool analyseSome (double budgetMs);
        /** Samples analysed, and the share of the file they are (0..1; 0 when the length is unknown). */
        juce::int64 samplesDone() const noexcept { return done; }
        double progress() const noexcept;
        /** The command-line tool's warnings about the file, one a line, once the end was reached. */
        juce::String warnings() const;

    private:
        AudioEngine& engine;
        FilePlayer* player;
        std::function<void (float)> afterRefresh;
        juce::AudioBuffer<float> block;
        juce::MidiBuffer noMidi;
        int refreshSamples;
        float refreshSeconds;
        juce::int64 done = 0;
        bool finished = false;
    };

    /** Audio thread. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
        int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    /** The transport as the processor sees it: no position while live. Audio thread (or the analysis, which keeps
        the audio thread away). */
    juce::Optional<PositionInfo> getPosition() const override;

    /** Sets the processor's layout and rate and prepares it, which clears the readings; the caller holds
        processorLock. */
    void prepareProcessor (int numChannels, double sampleRate);
    /** Sizes the buffers for the device's blocks and the file's rate; the caller holds processorLock. */
    void sizeBuffers();
    /** Lets the processor see that the transport stopped. */
    void processNothing() noexcept;
    void renderLive (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples) noexcept;
    void renderFile (float* const* outputs, int numOutputs, int numSamples) noexcept;
    static void clearOutputs (float* const* outputs, int numOutputs, int start, int numSamples) noexcept;

    Processor& processor;
    // Held by the audio thread (a try-lock that never waits) while it runs the processor, and by the message
    // thread while it prepares the processor, switches the source or analyses, so that the two never run it at
    // once.
    juce::SpinLock processorLock;
    FilePlayer* player = nullptr;
    juce::AudioBuffer<float> inputWork, fileWork, outputWork;
    juce::AudioBuffer<float> noSamples { 2, 1 }; // what a block of no samples refers to
    juce::LagrangeInterpolator interpolators[2];
    juce::MidiBuffer noMidi;
    int preparedChannels = 0;
    double preparedRate = 0.0;
    int deviceBlock = 0;
    int deviceInputs = 0;
    std::atomic<bool> monitoring { false };
    std::atomic<double> deviceRate { 0.0 };
    std::atomic<Transport> transport { Transport::live };
    std::atomic<juce::int64> position { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
} // namespace velmora::app
