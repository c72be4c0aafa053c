#pragma once

#include "processor/Processor.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>

namespace velmora::app
{
/**
    What the app runs on the audio device: the device's input goes through the processor, whose meters and ring the
    editor reads, and the output stays silent unless monitoring is on. The input is never muted, so a meter needs
    no output at all and no feedback loop can arise by default. The processor is prepared again only when the
    device's rate or its number of inputs changes, so a device restarting at the same settings keeps the readings.
*/
class AudioEngine final : public juce::AudioIODeviceCallback
{
public:
    /** The processor must outlive the engine, and the engine the device callback. */
    explicit AudioEngine (Processor& processorToRun);

    /** Whether the output carries what is metered. Any thread. */
    void setMonitoring (bool on) noexcept { monitoring.store (on); }
    bool isMonitoring() const noexcept { return monitoring.load(); }

    /** Input channels the running device delivers (0 when none runs). Any thread. */
    int getDeviceInputChannels() const noexcept { return deviceInputs.load(); }
    /** The running device's sample rate, or 0. Any thread. */
    double getDeviceSampleRate() const noexcept { return deviceRate.load(); }

    /** Audio thread. */
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData,
        int numOutputChannels, int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    /** Prepares the processor for the device when its rate or input count changed. */
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

private:
    /** Sets the processor's layout and rate and prepares it; the caller holds processorLock. */
    void prepareProcessor (int numChannels, double sampleRate, int maxBlock);
    static void clearOutputs (float* const* outputs, int numOutputs, int numSamples) noexcept;

    Processor& processor;
    // Held by the audio thread (try-lock, never waiting) while it runs the processor, and by the message thread
    // while it prepares the processor, so that the two never run it at once.
    juce::SpinLock processorLock;
    juce::AudioBuffer<float> work;
    juce::MidiBuffer noMidi;
    int preparedChannels = 0;
    double preparedRate = 0.0;
    std::atomic<bool> monitoring { false };
    std::atomic<int> deviceInputs { 0 };
    std::atomic<double> deviceRate { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
} // namespace velmora::app
