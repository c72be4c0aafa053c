// The app's engine driven as a device drives it, in this process: a file played in real time through the meters.
#include "standalone/AudioEngine.h"

#include "support/Signals.h"
#include "support/SoundFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <thread>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    class FakeDevice final : public juce::AudioIODevice
    {
    public:
        FakeDevice (double r, int block)
            : juce::AudioIODevice ("fake", "fake")
            , rate (r)
            , blockSize (block)
        {
        }
        juce::StringArray getOutputChannelNames() override { return { "out_1", "out_2" }; }
        juce::StringArray getInputChannelNames() override { return { "in_1", "in_2" }; }
        juce::Array<double> getAvailableSampleRates() override { return { rate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override { }
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback*) override { }
        void stop() override { }
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return rate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return 3; }
        juce::BigInteger getActiveInputChannels() const override { return 3; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        double rate;
        int blockSize;
    };

    juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
    {
        return writeSoundFile (file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, audio, rate);
    }

    std::unique_ptr<Programme> openReader (const juce::File& file)
    {
        juce::String error;
        auto reader = Programme::openFile (file.getFullPathName(), error);
        EXPECT_NE (reader, nullptr) << error;
        return reader;
    }

    struct Measured
    {
        double integratedLufs;
        float truePeak;
    };

    Measured analyse (const juce::File& file)
    {
        Processor processor;
        app::AudioEngine engine (processor);
        app::FilePlayer player (openReader (file));
        engine.useFile (player);
        app::AudioEngine::Analysis analysis (engine, 60, nullptr);
        while (! analysis.analyseSome (1000.0))
        {
        }
        return { integratedLoudness (processor.getLoudness()), processor.getTruePeakMax() };
    }

    constexpr double deviceRate = 48000.0;
    constexpr int deviceBlock = 256;

    /** What the device's outputs carried while the file played to its end. */
    struct Output
    {
        float peak = 0.0f;
        juce::int64 soundingSamples = 0;
    };

    /** Calls the engine as a device does until the file stops playing (faster than real time: the reader may
        fall behind, and a short block is output as silence). */
    Output playToTheEnd (app::AudioEngine& engine, app::FilePlayer& player)
    {
        juce::AudioBuffer<float> in (2, deviceBlock), out (2, deviceBlock);
        in.clear();
        Output output;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;
        while (engine.getTransport() == app::AudioEngine::Transport::playing && juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            if (player.getFifo().getNumReady() < deviceBlock * 2 && ! player.hasReadToTheEnd())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            out.clear();
            engine.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, deviceBlock, {});
            output.peak = std::max (output.peak, out.getMagnitude (0, deviceBlock));
            for (int i = 0; i < deviceBlock; ++i)
                output.soundingSamples += out.getSample (1, i) != 0.0f ? 1 : 0;
        }
        return output;
    }
} // namespace

TEST (AudioEngine, PlaysAFileInRealTimeThroughTheMetersAtItsOwnRateAndOutputsItOnlyWhenMonitoring)
{
    const test::TemporaryFolder temporary ("velmora-engine-test");
    const auto folder = temporary.get();
    ASSERT_TRUE (folder.isDirectory());
    constexpr float toneAmplitude = 0.1f; // -20 dBFS

    // Case: file rate and channels, monitoring; a rate other than the device's is resampled for the output only
    struct Case
    {
        double fileRate;
        int channels;
        bool monitoring;
    };
    constexpr Case cases[] = {
        { 44100.0, 2, false },
        { 44100.0, 2, true },
        { 48000.0, 1, true },
        { 96000.0, 2, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz, " + juce::String (c.channels) + (c.monitoring ? " channels, monitoring" : " channels"));
        const auto seconds = 3.0;
        const auto file = writeWav (folder.getChildFile ("tone.wav"),
            join (sine (997.0, -20.0, seconds / 2, c.channels, c.fileRate), sine (1500.0, -30.0, seconds / 2, c.channels, c.fileRate)), c.fileRate);
        const auto expected = analyse (file);

        Processor processor;
        app::AudioEngine engine (processor);
        FakeDevice device (deviceRate, deviceBlock);
        engine.audioDeviceAboutToStart (&device);
        engine.setMonitoring (c.monitoring);
        app::FilePlayer player (openReader (file));
        engine.useFile (player);
        engine.setPlaying (true);
        ASSERT_EQ (engine.getTransport(), app::AudioEngine::Transport::playing);

        const auto output = playToTheEnd (engine, player);

        EXPECT_EQ (engine.getTransport(), app::AudioEngine::Transport::paused) << "stops at the end";
        EXPECT_EQ (engine.getFilePosition(), juce::roundToInt (seconds * c.fileRate)) << "every sample metered once";
        EXPECT_NEAR (integratedLoudness (processor.getLoudness()), expected.integratedLufs, 0.01);
        EXPECT_NEAR (processor.getTruePeakMax(), expected.truePeak, 1.0e-4f);
        if (c.monitoring)
        {
            EXPECT_NEAR (output.peak, toneAmplitude, 2.0e-3f);
            EXPECT_NEAR ((double)output.soundingSamples, seconds * deviceRate, 0.01 * seconds * deviceRate) << "the output lasts as long as the file";
        }
        else
        {
            EXPECT_EQ (output.peak, 0.0f);
        }
    }
}
TEST (AudioEngine, PlayingFromAChosenPositionMetersFromThereAsAHostsTransportStart)
{
    const test::TemporaryFolder temporary ("velmora-engine-test");
    const auto folder = temporary.get();
    ASSERT_TRUE (folder.isDirectory());
    constexpr double rate = 44100.0;
    const auto secondHalf = sine (997.0, -18.0, 1.5, 2, rate);
    const auto file = writeWav (folder.getChildFile ("steps.wav"), join (sine (997.0, -30.0, 1.5, 2, rate), secondHalf), rate);
    const auto expected = analyse (writeWav (folder.getChildFile ("second-half.wav"), secondHalf, rate));

    Processor processor; // resets loudness on play, as a fresh instance does
    app::AudioEngine engine (processor);
    FakeDevice device (deviceRate, deviceBlock);
    engine.audioDeviceAboutToStart (&device);
    app::FilePlayer player (openReader (file));
    engine.useFile (player);
    engine.setPlaying (true);
    playToTheEnd (engine, player);
    EXPECT_LT (integratedLoudness (processor.getLoudness()), expected.integratedLufs - 1.0) << "the whole file is quieter";

    // Played again from halfway: the start of the transport clears what the first run measured.
    engine.seek (juce::roundToInt (1.5 * rate));
    engine.setPlaying (true);
    playToTheEnd (engine, player);
    EXPECT_EQ (engine.getFilePosition(), juce::roundToInt (3.0 * rate));
    EXPECT_NEAR (integratedLoudness (processor.getLoudness()), expected.integratedLufs, 0.01);
    EXPECT_NEAR (processor.getTruePeakMax(), expected.truePeak, 1.0e-4f);
}
} // namespace velmora
