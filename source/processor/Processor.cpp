#include "processor/Processor.h"

#include "dsp/NonFinite.h"
#include "processor/StateTree.h"

#include <algorithm>
#include <limits>

namespace velmora
{
namespace
{
    constexpr double defaultSampleRate = 48000.0;
} // namespace

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , state (makeDefaultState())
{
    loudness.prepare (defaultSampleRate);
}

Processor::~Processor() = default;

bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

void Processor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate.store (sampleRate);
    loudness.prepare (sampleRate);
    truePeak.clear();
    nonFiniteSamples.store (0);
    sampleRing.reset();
}

void Processor::requestLoudnessReset() noexcept
{
    loudness.resetRequested.exchange (true);
    truePeakResetRequested.exchange (true);
}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto n = buffer.getNumSamples();
    const auto c = getTotalNumInputChannels();
    for (auto ch = c; ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, n);

    numInputChannels.store (c);

    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            const auto playing = position->getIsPlaying();
            if (playing && ! wasPlaying && resetOnPlayEnabled.load())
                requestLoudnessReset();
            wasPlaying = playing;
        }
    }

    if (c == 0 || n == 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = c >= 2 ? buffer.getReadPointer (1) : nullptr;

    sampleRing.write (left, right != nullptr ? right : left, n);

    // A NaN or an infinity would stay in the recursive filters until the next reset, so the meters measure such
    // samples as silence. Blocks without one (nearly all) go to the meters straight from the host's buffer.
    const auto badSamples = countNonFinite (left, n) + (right != nullptr ? countNonFinite (right, n) : 0);
    float peak = 0.0f;
    if (badSamples == 0)
    {
        loudness.process (left, right, n);
        consumeTruePeakReset();
        peak = truePeak.process (left, right, n);
    }
    else
    {
        for (int start = 0; start < n; start += scrubChunk)
        {
            const auto m = std::min (scrubChunk, n - start);
            copyFinite (left + start, scrubbedLeft.data(), m);
            if (right != nullptr)
                copyFinite (right + start, scrubbedRight.data(), m);
            const auto* r = right != nullptr ? scrubbedRight.data() : nullptr;
            loudness.process (scrubbedLeft.data(), r, m);
            if (start == 0)
                consumeTruePeakReset();
            peak = std::max (peak, truePeak.process (scrubbedLeft.data(), r, m));
        }
    }
    nonFiniteSamples.fetch_add ((juce::uint64)badSamples);

    // Finite input far above full scale can interpolate beyond the float range: that is an overload to show, not
    // a missing value.
    if (! (peak <= std::numeric_limits<float>::max()))
        peak = std::numeric_limits<float>::max();
    if (peak > truePeakMax.load())
        truePeakMax.store (peak);
}

void Processor::consumeTruePeakReset() noexcept
{
    if (truePeakResetRequested.exchange (false))
    {
        truePeakMax.store (0.0f);
        truePeak.clear();
        nonFiniteSamples.store (0);
    }
}

juce::ValueTree Processor::copyState() const
{
    const juce::ScopedLock lock (stateLock);
    return state.createCopy();
}

void Processor::replaceState (const juce::ValueTree& tree, bool bumpGeneration)
{
    auto sanitised = sanitiseState (tree);
    // The generation grows under the lock, so that a conditional install sees a restore either whole or not at all.
    const juce::ScopedLock lock (stateLock);
    installLocked (std::move (sanitised));
    if (bumpGeneration)
        ++stateGeneration;
}

bool Processor::replaceStateIfGeneration (const juce::ValueTree& tree, int expectedGeneration)
{
    auto sanitised = sanitiseState (tree);
    const juce::ScopedLock lock (stateLock);
    if (stateGeneration.load() != expectedGeneration)
        return false;
    installLocked (std::move (sanitised));
    return true;
}

void Processor::installLocked (juce::ValueTree sanitised)
{
    // The flag is stored under the lock so that, when two callers race, it follows the tree installed last.
    resetOnPlayEnabled.store ((bool)sanitised.getProperty (ids::resetOnPlay, true));
    state = std::move (sanitised);
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (const auto xml = copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // A chunk that would let the parser overflow the stack is not one of ours: it is ignored like one that does
    // not parse.
    if (! isReadableStateChunk (data, sizeInBytes))
        return;
    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
        replaceState (juce::ValueTree::fromXml (*xml), true);
}
} // namespace velmora
