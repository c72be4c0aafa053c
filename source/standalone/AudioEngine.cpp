#include "standalone/AudioEngine.h"

#include <cmath>

namespace velmora::app
{
namespace
{
    constexpr double fallbackRate = 48000.0; // the processor's own until a device runs
    constexpr int interpolatorSlack = 2; // input samples the interpolator may need beyond the ratio
} // namespace

AudioEngine::AudioEngine (Processor& processorToRun)
    : processor (processorToRun)
{
    processor.setPlayHead (this);
}

AudioEngine::~AudioEngine()
{
    processor.setPlayHead (nullptr);
}

void AudioEngine::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    const auto inputs = device->getActiveInputChannels().countNumberOfSetBits();
    const auto rate = device->getCurrentSampleRate();
    const juce::SpinLock::ScopedLockType lock (processorLock);
    deviceBlock = juce::jmax (1, device->getCurrentBufferSizeSamples());
    deviceRate.store (rate);
    deviceInputs = inputs;
    if (transport.load() == Transport::live)
    {
        const auto channels = inputs == 1 ? 1 : 2;
        if (channels != preparedChannels || rate != preparedRate)
            prepareProcessor (channels, rate);
    }
    sizeBuffers();
}

void AudioEngine::audioDeviceStopped()
{
    deviceRate.store (0.0);
    auto playing = Transport::playing;
    transport.compare_exchange_strong (playing, Transport::paused);
}

void AudioEngine::prepareProcessor (int numChannels, double sampleRate)
{
    // The block size is a hint the processor does not use; the file's blocks vary with the rates' ratio.
    prepareProcessorFor (processor, numChannels, sampleRate, juce::jmax (1, deviceBlock));
    preparedChannels = numChannels;
    preparedRate = sampleRate;
}

void AudioEngine::sizeBuffers()
{
    const auto block = juce::jmax (1, deviceBlock);
    inputWork.setSize (2, block, false, false, true);
    outputWork.setSize (2, block, false, false, true);
    const auto rate = deviceRate.load();
    if (player != nullptr && rate > 0.0)
        fileWork.setSize (2, (int)std::ceil (block * player->getSampleRate() / rate) + interpolatorSlack + 1, false, false, true);
}

juce::Optional<juce::AudioPlayHead::PositionInfo> AudioEngine::getPosition() const
{
    const auto now = transport.load();
    if (now == Transport::live)
        return {};
    PositionInfo info;
    info.setIsPlaying (now == Transport::playing || now == Transport::analysing);
    info.setTimeInSamples (position.load());
    info.setTimeInSeconds ((double)position.load() / preparedRate);
    return info;
}

void AudioEngine::processNothing() noexcept
{
    juce::AudioBuffer<float> empty (noSamples.getArrayOfWritePointers(), juce::jlimit (1, 2, preparedChannels), 0);
    processor.processBlock (empty, noMidi);
}

void AudioEngine::useLiveInput()
{
    const juce::SpinLock::ScopedLockType lock (processorLock);
    if (transport.load() != Transport::live)
    {
        transport.store (Transport::paused);
        processNothing();
    }
    transport.store (Transport::live);
    player = nullptr;
    position.store (0);
    const auto rate = deviceRate.load();
    prepareProcessor (deviceInputs == 1 ? 1 : 2, rate > 0.0 ? rate : fallbackRate);
    sizeBuffers();
}

void AudioEngine::useFile (FilePlayer& newPlayer)
{
    const juce::SpinLock::ScopedLockType lock (processorLock);
    transport.store (Transport::paused);
    processNothing();
    player = &newPlayer;
    position.store (0);
    prepareProcessor (player->getNumChannels(), player->getSampleRate());
    for (auto& interpolator : interpolators)
        interpolator.reset();
    sizeBuffers();
}

void AudioEngine::setPlaying (bool shouldPlay)
{
    const juce::SpinLock::ScopedLockType lock (processorLock);
    const auto now = transport.load();
    if (player == nullptr || now == Transport::live || now == Transport::analysing)
        return;
    if (shouldPlay && deviceRate.load() <= 0.0)
        return;
    if (shouldPlay && now != Transport::playing)
    {
        // The processor sees the stop before the start, however soon after a pause or the end this comes.
        processNothing();
        for (auto& interpolator : interpolators)
            interpolator.reset();
    }
    transport.store (shouldPlay ? Transport::playing : Transport::paused);
}

void AudioEngine::seek (juce::int64 sample)
{
    const juce::SpinLock::ScopedLockType lock (processorLock);
    if (player == nullptr || transport.load() == Transport::analysing)
        return;
    player->seek (sample);
    position.store (sample);
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

void AudioEngine::clearOutputs (float* const* outputs, int numOutputs, int start, int numSamples) noexcept
{
    for (int ch = 0; ch < numOutputs; ++ch)
        if (outputs[ch] != nullptr && numSamples > 0)
            juce::FloatVectorOperations::clear (outputs[ch] + start, numSamples);
}

void AudioEngine::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
    int numOutputs, int numSamples, const juce::AudioIODeviceCallbackContext&)
{
    const juce::SpinLock::ScopedTryLockType lock (processorLock);
    if (! lock.isLocked() || deviceBlock < 1)
    {
        clearOutputs (outputs, numOutputs, 0, numSamples);
        return;
    }
    switch (transport.load())
    {
    case Transport::live:
        renderLive (inputs, numInputs, outputs, numOutputs, numSamples);
        break;
    case Transport::playing:
        renderFile (outputs, numOutputs, numSamples);
        break;
    case Transport::paused:
    case Transport::analysing:
        processNothing();
        clearOutputs (outputs, numOutputs, 0, numSamples);
        break;
    }
}

void AudioEngine::renderLive (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples) noexcept
{
    if (numInputs < 1)
    {
        clearOutputs (outputs, numOutputs, 0, numSamples);
        return;
    }
    const auto channels = preparedChannels;
    const auto monitor = monitoring.load();
    // A device may deliver more than it announced (a JACK buffer size change): it is measured in pieces.
    for (int start = 0; start < numSamples; start += deviceBlock)
    {
        const auto n = juce::jmin (deviceBlock, numSamples - start);
        for (int ch = 0; ch < channels; ++ch)
            inputWork.copyFrom (ch, 0, inputs[juce::jmin (ch, numInputs - 1)] + start, n);
        juce::AudioBuffer<float> block (inputWork.getArrayOfWritePointers(), channels, n);
        processor.processBlock (block, noMidi);

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            if (outputs[ch] == nullptr)
                continue;
            if (monitor && ch < 2)
                juce::FloatVectorOperations::copy (outputs[ch] + start, inputWork.getReadPointer (juce::jmin (ch, channels - 1)), n);
            else
                juce::FloatVectorOperations::clear (outputs[ch] + start, n);
        }
    }
}

void AudioEngine::renderFile (float* const* outputs, int numOutputs, int numSamples) noexcept
{
    auto& fifo = player->getFifo();
    const auto& ring = player->getRing();
    const auto channels = preparedChannels;
    const auto ratio = player->getSampleRate() / deviceRate.load();
    const auto monitor = monitoring.load();

    for (int start = 0; start < numSamples; start += deviceBlock)
    {
        const auto n = juce::jmin (deviceBlock, numSamples - start);
        // Read before the ring: once the reader says it is done, the ring holds all that is left.
        const auto atEnd = player->hasReadToTheEnd();
        const auto needed = juce::jmin (fileWork.getNumSamples(), (int)std::ceil (n * ratio) + interpolatorSlack);
        int start1, size1, start2, size2;
        fifo.prepareToRead (needed, start1, size1, start2, size2);
        const auto available = size1 + size2;
        for (int ch = 0; ch < channels; ++ch)
        {
            fileWork.copyFrom (ch, 0, ring, ch, start1, size1);
            fileWork.copyFrom (ch, size1, ring, ch, start2, size2);
        }

        // Short of samples (the reader fell behind, or the end): as much output as they make, then silence.
        const auto produced = available >= needed ? n : juce::jlimit (0, n, (int)std::floor ((available - 1) / ratio));
        auto used = 0;
        for (int ch = 0; ch < channels; ++ch)
            used = interpolators[ch].process (ratio, fileWork.getReadPointer (ch), outputWork.getWritePointer (ch), produced);
        if (atEnd && available < needed)
            used = available; // every sample of the file reaches the meters
        used = juce::jmin (used, available);

        if (used > 0)
        {
            juce::AudioBuffer<float> block (fileWork.getArrayOfWritePointers(), channels, used);
            processor.processBlock (block, noMidi);
        }
        fifo.finishedRead (used);
        position.fetch_add (used);

        for (int ch = 0; ch < numOutputs; ++ch)
        {
            if (outputs[ch] == nullptr)
                continue;
            if (monitor && ch < 2)
            {
                juce::FloatVectorOperations::copy (outputs[ch] + start, outputWork.getReadPointer (juce::jmin (ch, channels - 1)), produced);
                juce::FloatVectorOperations::clear (outputs[ch] + start + produced, n - produced);
            }
            else
            {
                juce::FloatVectorOperations::clear (outputs[ch] + start, n);
            }
        }

        if (atEnd && fifo.getNumReady() == 0)
        {
            transport.store (Transport::paused);
            clearOutputs (outputs, numOutputs, start + n, numSamples - start - n);
            return;
        }
    }
}

AudioEngine::Analysis::Analysis (AudioEngine& e, int refreshHz, std::function<void (float)> onRefresh)
    : engine (e)
    , player (e.player)
    , afterRefresh (std::move (onRefresh))
    , refreshSamples (player != nullptr ? juce::jmax (1, juce::roundToInt (player->getSampleRate() / refreshHz)) : 1)
    , refreshSeconds (1.0f / (float)refreshHz)
{
    if (player == nullptr)
    {
        finished = true;
        return;
    }
    block.setSize (player->getNumChannels(), refreshSamples);
    const juce::SpinLock::ScopedLockType lock (engine.processorLock);
    player->holdForAnalysis();
    // A fresh measurement, as the command-line tool makes with a new processor.
    engine.prepareProcessor (player->getNumChannels(), player->getSampleRate());
    engine.processor.requestLoudnessReset();
    engine.position.store (0);
    engine.transport.store (Transport::analysing);
}

AudioEngine::Analysis::~Analysis()
{
    const juce::SpinLock::ScopedLockType lock (engine.processorLock);
    if (engine.transport.load() == Transport::analysing)
    {
        engine.transport.store (Transport::paused);
        engine.processNothing();
    }
}

bool AudioEngine::Analysis::analyseSome (double budgetMs)
{
    if (finished)
        return true;
    const auto until = juce::Time::getMillisecondCounterHiRes() + budgetMs;
    const juce::SpinLock::ScopedLockType lock (engine.processorLock);
    do
    {
        const auto n = player->readForAnalysis (block, refreshSamples);
        if (n <= 0)
        {
            finished = true;
            break;
        }
        // A short last block is passed as a short block, as hosts do.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), n);
        engine.processor.processBlock (view, noMidi);
        done += n;
        engine.position.store (done);
        if (afterRefresh)
            afterRefresh (refreshSeconds);
    } while (juce::Time::getMillisecondCounterHiRes() < until);
    return finished;
}

double AudioEngine::Analysis::progress() const noexcept
{
    const auto expected = player != nullptr ? player->getExpectedLength() : 0;
    return expected > 0 ? juce::jlimit (0.0, 1.0, (double)done / (double)expected) : 0.0;
}

juce::String AudioEngine::Analysis::warnings() const
{
    return finished && player != nullptr ? player->describeWarnings (engine.processor.getNonFiniteSamples()).joinIntoString ("\n") : juce::String();
}
} // namespace velmora::app
