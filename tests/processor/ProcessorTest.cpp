#include "processor/Processor.h"

#include "processor/StateTree.h"

#include "support/AllocationCounter.h"
#include "support/HostedPlugin.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    std::unique_ptr<Processor> makeProcessor (int channels = 2, double rate = testRate)
    {
        auto p = std::make_unique<Processor>();
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        EXPECT_TRUE (p->setBusesLayout (layout));
        p->prepareToPlay (rate, 4800);
        return p;
    }

    void process (Processor& p, juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }
} // namespace

TEST (Processor, PassesAudioThroughUntouched)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto p = makeProcessor (channels);
        const auto input = noise (1, 0.0, 0.05, channels);
        auto buffer = input;
        juce::MidiBuffer midi;
        p->processBlock (buffer, midi);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
        EXPECT_EQ (p->getLastBlockChannels(), channels);
    }
}

TEST (Processor, MonoInputFillsBothSidesOfTheRingAndIsMeasuredOnce)
{
    auto p = makeProcessor (1);
    const auto tone = sine (997.0, 0.0, 1.0, 1);
    process (*p, tone);

    std::vector<float> left (SampleRing::capacity), right (SampleRing::capacity);
    const auto n = p->readSamples (left.data(), right.data(), SampleRing::capacity);
    ASSERT_EQ (n, tone.getNumSamples());
    for (int i = 0; i < n; ++i)
    {
        ASSERT_EQ (left[(size_t)i], tone.getSample (0, i));
        ASSERT_EQ (right[(size_t)i], tone.getSample (0, i));
    }
    EXPECT_NEAR (p->getLoudness().momentaryLufs.load(), -3.01, 0.01) << "one channel, not the same one twice";
}

TEST (Processor, ResetsLoudnessOnceForEachTransportStart)
{
    // Each step processes one 100 ms block with the play head in a state; a reset shows as a history of one entry.
    struct Step
    {
        bool hasPosition, playing, resetOnPlay, expectReset;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "start resets once; staying in play does not", { { true, false, true, false }, { true, true, true, true }, { true, true, true, false } } },
        { "playing at the first block counts as a start", { { true, true, true, true } } },
        { "stop then play resets again", { { true, true, true, true }, { true, false, true, false }, { true, true, true, true } } },
        { "option off: no reset, but the playing flag is tracked", { { true, true, false, false }, { true, true, true, false }, { true, false, true, false }, { true, true, true, true } } },
        { "a block without a position keeps the last flag", { { true, true, true, true }, { false, false, true, false }, { true, true, true, false } } },
        { "no position ever: never resets", { { false, true, true, false }, { false, true, true, false } } },
    };
    const auto block = sine (1000.0, -20.0, 0.1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = makeProcessor();
        TestPlayHead head;
        process (*p, block); // no play head yet
        p->setPlayHead (&head);
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& s = c.steps[i];
            SCOPED_TRACE (i);
            head.hasPosition = s.hasPosition;
            head.playing = s.playing;
            auto state = p->copyState();
            state.setProperty (ids::resetOnPlay, s.resetOnPlay, nullptr);
            p->replaceState (state, false);
            const auto before = p->getLoudness().historyWritten;
            process (*p, block);
            EXPECT_EQ (p->getLoudness().historyWritten == 1, s.expectReset) << "history went from " << before;
        }
        p->setPlayHead (nullptr);
    }
}

TEST (Processor, KeepsResetRequestsPendingUntilABlockWithSamples)
{
    auto p = makeProcessor();
    process (*p, sine (12000.0, -6.0, 0.5, 2, testRate, 45.0));
    const auto peak = p->getTruePeakMax();
    ASSERT_GT (peak, 0.4f);

    p->requestLoudnessReset();
    process (*p, juce::AudioBuffer<float> (2, 0));
    EXPECT_EQ (p->getTruePeakMax(), peak);
    EXPECT_TRUE (p->isLoudnessResetPending());
    EXPECT_TRUE (p->isLoudnessResetPending());

    process (*p, silence (0.01));
    EXPECT_EQ (p->getTruePeakMax(), 0.0f);
    EXPECT_FALSE (p->isLoudnessResetPending());
    EXPECT_FALSE (p->isLoudnessResetPending());
    EXPECT_TRUE (std::isinf (p->getLoudness().momentaryMaxLufs.load()));
}

TEST (Processor, PrepareToPlayResetsLoudnessButKeepsTheTruePeakMaximum)
{
    auto p = makeProcessor();
    process (*p, sine (1000.0, -6.0, 1.0));
    const auto peak = p->getTruePeakMax();
    ASSERT_GT (peak, 0.4f);
    p->prepareToPlay (96000.0, 512);
    EXPECT_EQ (p->getTruePeakMax(), peak);
    EXPECT_EQ (p->getPreparedSampleRate(), 96000.0);
    EXPECT_EQ (p->getLoudness().blockSize, 9600);
    EXPECT_TRUE (std::isinf (p->getLoudness().momentaryMaxLufs.load()));
    EXPECT_EQ (p->getNumSamplesWaiting(), 0);
}

TEST (Processor, MeasuresBeforeTheHostEverPrepares)
{
    Processor p;
    process (p, sine (1000.0, -23.0, 1.0));
    EXPECT_NEAR (p.getLoudness().momentaryLufs.load(), -23.0, 0.05);
}

TEST (Processor, NeverAllocatesOnTheAudioThread)
{
    auto p = makeProcessor();
    TestPlayHead head;
    head.playing = true;
    p->setPlayHead (&head);
    auto programme = noise (2, -3.0, 2.0);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    for (int start = 0; start + 480 <= programme.getNumSamples(); start += 480)
    {
        juce::AudioBuffer<float> block (programme.getArrayOfWritePointers(), 2, start, 480);
        if (start == 48000)
            p->requestLoudnessReset();
        const velmora::test::ScopedAllocationCounter counter;
        p->processBlock (block, midi);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_GT (p->getLoudness().historyWritten, 0u);
    p->setPlayHead (nullptr);
}

TEST (Processor, HasOneProgramCalledDefaultAndNoParameters)
{
    Processor p;
    EXPECT_EQ (p.getNumPrograms(), 1);
    for (int index : { -1, 0, 1, 7 })
        EXPECT_EQ (p.getProgramName (index), "Default") << index;
    p.setCurrentProgram (2);
    p.changeProgramName (0, "Renamed");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_TRUE (p.getParameters().isEmpty());
}

TEST (Processor, OffersOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    // Case: input set, output set, accepted
    const std::tuple<const char*, Set, Set, bool> cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), true },
        { "stereo/stereo", Set::stereo(), Set::stereo(), true },
        { "mono/stereo", Set::mono(), Set::stereo(), false },
        { "stereo/mono", Set::stereo(), Set::mono(), false },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), false },
        { "missing input", Set::disabled(), Set::stereo(), false },
        { "missing output", Set::stereo(), Set::disabled(), false },
    };
    Processor p;
    for (const auto& [name, in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), accepted) << name;
    }
}
} // namespace velmora
