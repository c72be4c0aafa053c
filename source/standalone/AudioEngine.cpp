#include "standalone/AudioEngine.h"

namespace velmora::app
{
AudioEngine::AudioEngine (Processor& processorToRun)
    : processor (processorToRun)
{
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
    const auto rate = device->getCurrentSampleRate();
    const auto blockSize = juce::jmax (1, device->getCurrentBufferSizeSamples());
    const auto channels = inputs == 1 ? 1 : 2;
    {
        const juce::SpinLock::ScopedLockType lock (processorLock);
        if (channels != preparedChannels || rate != preparedRate)
            prepareProcessor (channels, rate, blockSize);
        work.setSize (2, blockSize, false, false, true);
    }
    deviceInputs.store (inputs);
    deviceRate.store (rate);
}

void AudioEngine::audioDeviceStopped()
{
    deviceInputs.store (0);
    deviceRate.store (0.0);
}

void AudioEngine::prepareProcessor (int numChannels, double sampleRate, int maxBlock)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);
    preparedChannels = numChannels;
    preparedRate = sampleRate;
}

void AudioEngine::clearOutputs (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr)
            juce::FloatVectorOperations::clear (outputs[ch], numSamples);
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
    int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::SpinLock::ScopedTryLockType lock (processorLock);
    if (! lock.isLocked() || numInputs < 1 || work.getNumSamples() < 1)
    {
        clearOutputs (outputs, numOutputs, numSamples);
        return;
    }

    const auto channels = preparedChannels;
    const auto capacity = work.getNumSamples();
    const auto monitor = monitoring.load();
    // A device may deliver more than it announced (a JACK buffer size change): it is measured in pieces.
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto n = juce::jmin (capacity, numSamples - start);
        for (int ch = 0; ch < channels; ++ch)
            work.copyFrom (ch, 0, inputs[juce::jmin (ch, numInputs - 1)] + start, n);
        juce::AudioBuffer<float> block (work.getArrayOfWritePointers(), channels, n);
        processor.processBlock (block, noMidi);

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            if (outputs[ch] == nullptr)
                continue;
            if (monitor && ch < 2)
                juce::FloatVectorOperations::copy (outputs[ch] + start, work.getReadPointer (juce::jmin (ch, channels - 1)), n);
            else
                juce::FloatVectorOperations::clear (outputs[ch] + start, n);
        }
    }
}
} // namespace velmora::app
