// The saved state through a real host: each built bundle loaded through the framework's VST3 hosting, whose saved
// blob holds the component's stream, which starts with the plug-in's own chunk, or its LV2 hosting, whose saved
// LV2 state holds the chunk in one property.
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

    using HostedState = BuildCase;
} // namespace

INSTANTIATE_TEST_SUITE_P (EveryBuild, HostedState, ::testing::ValuesIn (allBuilds), buildTestName);

TEST_P (HostedState, FreshInstanceStoresExactlyTheDefaultChunk)
{
    auto instance = loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);
    const auto chunk = savedPluginChunk (*instance);
    EXPECT_EQ (chunk, savedChunkOf (makeDefaultState())) << chunk.toString();

    const auto tree = readChunkTree (chunk);
    EXPECT_EQ (findStateViolation (tree, ValueForm::text), juce::String());
    EXPECT_TRUE (sanitiseState (tree).isEquivalentTo (makeDefaultState()));
}

TEST_P (HostedState, SaveThenRestoreIntoASecondInstanceGivesTheSameChunk)
{
    auto first = loadForTest (GetParam());
    auto second = loadForTest (GetParam());
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    restorePluginChunk (*first, makeChunk (juce::String (R"(<Velmora palette="7" rows="2" glow="0" w="2000">)"
                                                         R"(<Panel type="4" weight="3" b="2"/><Panel type="9" weight="0.05" a="7"/></Velmora>)")));
    const auto saved = savedPluginChunk (*first);
    const auto tree = readChunkTree (saved);
    EXPECT_EQ (findStateViolation (tree, ValueForm::text), juce::String());
    EXPECT_EQ (tree["palette"].toString(), "7");
    EXPECT_EQ (tree.getNumChildren(), 2);

    juce::MemoryBlock hostState;
    first->getStateInformation (hostState);
    second->setStateInformation (hostState.getData(), (int)hostState.getSize());
    EXPECT_EQ (savedPluginChunk (*second), saved);
}

TEST_P (HostedState, RestoredResetOnPlayReachesTheProcessorAndAudioStillPassesThrough)
{
    // The meters are not visible through the host, so the reset itself is checked on a direct Processor
    // (ProcessorState.RestoredResetOnPlayDecidesThePlayStartResetAtOnce); here the restored flag arrives through
    // the wrapper and survives a transport start.
    auto instance = loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);
    TestPlayHead playHead;
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (hostRate, hostBlockSize);

    restorePluginChunk (*instance, makeChunk (juce::String (R"(<Velmora resetOnPlay="0"/>)")));
    const auto channels = instance->getTotalNumInputChannels();
    juce::AudioBuffer<float> buffer (channels, hostBlockSize);
    juce::MidiBuffer midi;
    for (const auto playing : { false, true, false, true })
    {
        playHead.playing = playing;
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < hostBlockSize; ++i)
                buffer.setSample (ch, i, 0.25f * (float)((i + ch) % 7) - 0.75f);
        const juce::AudioBuffer<float> input (buffer);
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (buffer.getReadPointer (ch), input.getReadPointer (ch), sizeof (float) * hostBlockSize), 0);
    }
    instance->releaseResources();
    EXPECT_EQ (readChunkTree (savedPluginChunk (*instance))["resetOnPlay"].toString(), "0");
}
} // namespace velmora
