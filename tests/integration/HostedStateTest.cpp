// The saved state through a real host: the built bundle loaded through the framework's VST3 hosting, whose saved
// blob holds the component's stream, and that stream starts with the plug-in's own chunk.
#include "processor/Processor.h"
#include "processor/StateTree.h"

#include "support/HostedPlugin.h"
#include "support/StateChunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    constexpr double hostRate = 48000.0;
    constexpr int hostBlockSize = 512;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = loadBuiltBundle (hostRate, hostBlockSize, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    /** The component's stream inside the host's blob, where the framework's hosting keeps it as base64 text. */
    juce::MemoryBlock componentStream (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        juce::MemoryBlock stream;
        if (const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize()))
            if (const auto* component = xml->getChildByName ("IComponent"))
                stream.fromBase64Encoding (component->getAllSubText());
        return stream;
    }

    /** The plug-in's chunk at the start of the component's stream (the wrapper appends its own data after it). */
    juce::MemoryBlock pluginChunk (juce::AudioPluginInstance& instance)
    {
        const auto stream = componentStream (instance);
        if (stream.getSize() < 8)
            return stream;
        const auto size = std::min ((size_t)juce::ByteOrder::littleEndianInt (static_cast<const char*> (stream.getData()) + 4) + 9, stream.getSize());
        return juce::MemoryBlock (stream.getData(), size);
    }

    /** Restores the chunk into the instance the way a host restores a project: inside the host's blob. */
    void restoreChunk (juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int)hostState.getSize());
        ASSERT_NE (xml, nullptr);
        auto* component = xml->getChildByName ("IComponent");
        ASSERT_NE (component, nullptr);
        component->deleteAllTextElements();
        component->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (*xml, hostState);
        instance.setStateInformation (hostState.getData(), (int)hostState.getSize());
    }

    juce::MemoryBlock directChunk (const juce::ValueTree& arrangement)
    {
        Processor processor;
        processor.replaceState (arrangement, false);
        juce::MemoryBlock chunk;
        processor.getStateInformation (chunk);
        return chunk;
    }
} // namespace

TEST (HostedState, FreshInstanceStoresExactlyTheDefaultChunk)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto chunk = pluginChunk (*instance);
    EXPECT_EQ (chunk, directChunk (makeDefaultState())) << chunk.toString();

    const auto tree = readChunkTree (chunk);
    EXPECT_EQ (findStateViolation (tree, ValueForm::text), juce::String());
    EXPECT_TRUE (sanitiseState (tree).isEquivalentTo (makeDefaultState()));
}

TEST (HostedState, SaveThenRestoreIntoASecondInstanceGivesTheSameChunk)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    restoreChunk (*first, makeChunk (juce::String (R"(<Velmora palette="7" rows="2" glow="0" w="2000">)"
                                                   R"(<Panel type="4" weight="3" b="2"/><Panel type="9" weight="0.05" a="7"/></Velmora>)")));
    const auto saved = pluginChunk (*first);
    const auto tree = readChunkTree (saved);
    EXPECT_EQ (findStateViolation (tree, ValueForm::text), juce::String());
    EXPECT_EQ (tree["palette"].toString(), "7");
    EXPECT_EQ (tree.getNumChildren(), 2);

    juce::MemoryBlock hostState;
    first->getStateInformation (hostState);
    second->setStateInformation (hostState.getData(), (int)hostState.getSize());
    EXPECT_EQ (pluginChunk (*second), saved);
}

TEST (HostedState, RestoredResetOnPlayReachesTheProcessorAndAudioStillPassesThrough)
{
    // The meters are not visible through the host, so the reset itself is checked on a direct Processor
    // (ProcessorState.RestoredResetOnPlayDecidesThePlayStartResetAtOnce); here the restored flag arrives through
    // the wrapper and survives a transport start.
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    TestPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (hostRate, hostBlockSize);

    restoreChunk (*instance, makeChunk (juce::String (R"(<Velmora resetOnPlay="0"/>)")));
    juce::AudioBuffer<float> buffer (2, hostBlockSize);
    juce::MidiBuffer midi;
    for (const auto playing : { false, true, false, true })
    {
        playHead.playing = playing;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < hostBlockSize; ++i)
                buffer.setSample (ch, i, 0.25f * (float)((i + ch) % 7) - 0.75f);
        const juce::AudioBuffer<float> input (buffer);
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * hostBlockSize), 0);
    }
    instance->releaseResources();
    EXPECT_EQ (readChunkTree (pluginChunk (*instance))["resetOnPlay"].toString(), "0");
}
} // namespace velmora
