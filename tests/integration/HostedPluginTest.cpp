// The plug-in as a host sees it: each built bundle loaded through the framework's VST3 or LV2 hosting, and the
// VST3 factory read directly through the VST3 interfaces.
#include "support/HostedPlugin.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    bool setLayout (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return instance.setBusesLayout (layout);
    }

    juce::File moduleBinary()
    {
        return builtBundle().getChildFile ("Contents/x86_64-linux/Velmora.so");
    }

    /** The 16 bytes of a class ID in COM order (first word little-endian, second as two little-endian halves, then the
        last two words as written), whatever byte order the platform's TUID uses. */
    std::string comOrdered (const Steinberg::TUID id)
    {
        const auto uid = Steinberg::FUID::fromTUID (id);
        const juce::uint32 words[] = { uid.getLong1(), uid.getLong2(), uid.getLong3(), uid.getLong4() };
        std::string bytes;
        auto put = [&bytes] (juce::uint32 v, int numBytes, bool littleEndian)
        {
            for (int i = 0; i < numBytes; ++i)
                bytes += (char)(v >> (8 * (littleEndian ? i : numBytes - 1 - i)));
        };
        put (words[0], 4, true);
        put (words[1] >> 16, 2, true);
        put (words[1] & 0xffff, 2, true);
        put (words[2], 4, false);
        put (words[3], 4, false);
        return bytes;
    }
} // namespace

using HostedPlugin = BuildCase;

INSTANTIATE_TEST_SUITE_P (EveryBuild, HostedPlugin, ::testing::ValuesIn (allBuilds), buildTestName);

TEST_P (HostedPlugin, ReportsItsIdentityToTheHost)
{
    struct Identity
    {
        PluginBuild build;
        const char* name;
        const char* category;
        const char* version; // the framework's LV2 hosting reads none
        int channels;
    };
    constexpr Identity identities[] = {
        { PluginBuild::vst3, "Velmora", "Fx|Analyzer", "1.0.0", 2 },
        { PluginBuild::lv2, "Velmora", "Analyser Plugin", "", 2 },
        { PluginBuild::lv2Mono, "Velmora Mono", "Analyser Plugin", "", 1 },
    };
    const auto& expected = *std::find_if (std::begin (identities), std::end (identities), [] (const Identity& i)
        { return i.build == GetParam(); });

    juce::PluginDescription d;
    juce::String error;
    ASSERT_TRUE (describeBuild (*hostingFor (GetParam()), GetParam(), d, error)) << error;
    EXPECT_EQ (d.name, expected.name);
    EXPECT_EQ (d.manufacturerName, "Orvane");
    EXPECT_EQ (d.version, expected.version);
    EXPECT_EQ (d.category, expected.category);
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, expected.channels);
    EXPECT_EQ (d.numOutputChannels, expected.channels);
    if (isLv2 (GetParam()))
    {
        EXPECT_EQ (d.fileOrIdentifier, lv2Uri (GetParam())) << "the URI a saved session names the plug-in by";
    }

    auto instance = loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), expected.name);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (instance->hasEditor());
    // The only parameter a host sees is the bypass switch: the one the framework's VST3 wrapper adds to every
    // plug-in, or the LV2 wrapper's "enabled" port, which the framework's LV2 hosting shows as bypass.
    ASSERT_EQ (instance->getParameters().size(), 1);
    EXPECT_EQ (instance->getParameters()[0]->getName (64), "Bypass");
    EXPECT_EQ (instance->getBypassParameter(), instance->getParameters()[0]);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
}

TEST (HostedVst3, RegistersTwoClassesWithTheDerivedIdsInItsFactory)
{
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (moduleBinary().getFullPathName()));
    using GetFactory = Steinberg::IPluginFactory* (*)();
    auto getFactory = reinterpret_cast<GetFactory> (module.getFunction ("GetPluginFactory"));
    ASSERT_NE (getFactory, nullptr);
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Orvane");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
    ASSERT_EQ (factory->countClasses(), 2);

    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)), Steinberg::kResultOk);

    // Case: class index, category, second id word in COM byte order
    const std::tuple<int, const char*, std::string> classes[] = {
        { 0, "Audio Module Class", std::string ("\x01\xEF\xCD\xAB\x82\x91\xEB\xFA", 8) },
        { 1, "Component Controller Class", std::string ("\x01\xEF\xCD\xAB\x34\x12\xCD\xAB", 8) },
    };
    for (const auto& [index, category, idStart] : classes)
    {
        SCOPED_TRACE (category);
        Steinberg::PClassInfo2 c;
        ASSERT_EQ (factory2->getClassInfo2 (index, &c), Steinberg::kResultOk);
        EXPECT_STREQ (c.category, category);
        EXPECT_STREQ (c.name, "Velmora");
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (c.subCategories, "Fx|Analyzer");
        EXPECT_STREQ (c.vendor, "Orvane");
        EXPECT_STREQ (c.version, "1.0.0");
        EXPECT_STREQ (c.sdkVersion, kVstVersionString);
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_EQ (comOrdered (c.cid), idStart + "OrvnOrVl");
    }
    factory2->release();
    factory->release();
}

TEST_P (HostedPlugin, AcceptsOnlyMatchingMonoOrStereoBuses)
{
    auto instance = loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);
    using Set = juce::AudioChannelSet;
    // Case: input, output, accepted by the VST3, the stereo LV2 and the mono LV2 (whose ports are fixed)
    const std::tuple<const char*, Set, Set, std::array<bool, 3>> cases[] = {
        { "mono/mono", Set::mono(), Set::mono(), { true, false, true } },
        { "stereo/stereo", Set::stereo(), Set::stereo(), { true, true, false } },
        { "mono/stereo", Set::mono(), Set::stereo(), { false, false, false } },
        { "stereo/mono", Set::stereo(), Set::mono(), { false, false, false } },
        { "5.1/5.1", Set::create5point1(), Set::create5point1(), { false, false, false } },
        { "quadraphonic", Set::quadraphonic(), Set::quadraphonic(), { false, false, false } },
    };
    for (const auto& [name, in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), accepted[(size_t)GetParam()]) << name;
    }
}

TEST (HostedVst3, StaysSilentAndSafeWhenTheHostDeactivatesItsInput)
{
    // A VST3 host may switch buses off at will, and the framework's wrapper lets it whatever the processor would
    // accept; the processor then sees no input channels and must only clear its outputs.
    auto instance = loadForTest();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->enableAllBuses());
    instance->getBus (true, 0)->enable (false);
    instance->prepareToPlay (testRate, 256);
    auto buffer = noise (4, 0.0, 256 / testRate);
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    instance->releaseResources();
    EXPECT_EQ (buffer.getMagnitude (0, buffer.getNumSamples()), 0.0f);
}

TEST_P (HostedPlugin, PassesAudioThroughBitExactInEveryBlockSizeWithoutLatency)
{
    for (int channels : channelCountsOf (GetParam()))
        for (int blockSize : { 1, 7, 512, 4096 })
        {
            SCOPED_TRACE ("channels " + std::to_string (channels) + ", block " + std::to_string (blockSize));
            auto instance = loadForTest (GetParam());
            ASSERT_NE (instance, nullptr);
            const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            ASSERT_TRUE (setLayout (*instance, set, set));
            instance->prepareToPlay (testRate, blockSize);

            const auto input = noise (3, 0.0, 0.2, channels);
            auto buffer = input;
            juce::MidiBuffer midi;
            for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            {
                const auto n = std::min (blockSize, buffer.getNumSamples() - start);
                juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), channels, start, n);
                instance->processBlock (block, midi);
            }
            // The LV2 hosting reads the latency the plug-in reports in its latency port after each block.
            EXPECT_EQ (instance->getLatencySamples(), 0);
            instance->releaseResources();
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < input.getNumSamples(); ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
}

TEST_P (HostedPlugin, PublishesNoProgramListForItsSingleProgram)
{
    // The framework's VST3 wrapper only publishes a program list for more than one program, and the LV2 bundle
    // lists no preset: with one "Default" program the host sees none and nothing a host does with programs can
    // change the plug-in.
    auto instance = loadForTest (GetParam());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getNumPrograms(), 0);
    instance->setCurrentProgram (3);
    EXPECT_EQ (instance->getParameters().size(), 1) << "no program-change parameter";
}
} // namespace velmora
