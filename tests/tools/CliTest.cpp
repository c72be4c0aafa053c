// velmora-cli as a user runs it: real files in, text, JSON and CSV out, and one line with status 2 for bad input.
#include "support/CliFixture.h"
#include "support/Signals.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
    using namespace velmora::test;

    class CliTest : public CliFixture
    {
    protected:
        juce::File writeWav (const juce::String& name, const juce::AudioBuffer<float>& audio) const
        {
            const auto file = dir.getChildFile (name);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), testRate,
                (unsigned int)audio.getNumChannels(), 24, {}, 0));
            EXPECT_NE (writer, nullptr);
            if (writer != nullptr)
                writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            return file;
        }
    };
} // namespace

TEST_F (CliTest, MeasuresAFileAsJsonWhateverTheBlockSize)
{
    const auto file = writeWav ("tone.wav", sine (1000.0, -23.0, 10.0));
    const auto first = run ("measure " + file.getFullPathName().quoted() + " --json");
    ASSERT_EQ (first.status, 0) << first.err;
    const auto json = juce::JSON::parse (first.out);
    ASSERT_TRUE (json.isObject()) << first.out;
    EXPECT_NEAR ((double)json["integratedLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double)json["momentaryMaxLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double)json["shortTermMaxLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double)json["momentaryLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double)json["truePeakDbtp"], -23.0, 0.1);
    EXPECT_NEAR ((double)json["loudnessRangeLu"], 0.0, 0.1);
    EXPECT_EQ ((int)json["channels"], 2);
    EXPECT_EQ ((double)json["sampleRate"], 48000.0);
    EXPECT_NEAR ((double)json["seconds"], 10.0, 1e-6);
    EXPECT_TRUE (first.err.isEmpty());

    for (auto block : { "1", "4096" })
        EXPECT_EQ (run ("measure " + file.getFullPathName().quoted() + " --json --block " + block).out, first.out) << block;
}

TEST_F (CliTest, ReportsNoValueAsNullForSilenceAndMeasuresMonoAsOneChannel)
{
    const auto quiet = run ("measure " + writeWav ("quiet.wav", silence (1.0)).getFullPathName().quoted() + " --json");
    ASSERT_EQ (quiet.status, 0) << quiet.err;
    const auto json = juce::JSON::parse (quiet.out);
    EXPECT_TRUE (json["integratedLufs"].isVoid()) << quiet.out;
    EXPECT_TRUE (json["truePeakDbtp"].isVoid()) << quiet.out;
    EXPECT_EQ ((double)json["loudnessRangeLu"], 0.0);

    const auto mono = run ("measure " + writeWav ("mono.wav", sine (997.0, -20.0, 4.0, 1)).getFullPathName().quoted() + " --json");
    ASSERT_EQ (mono.status, 0) << mono.err;
    EXPECT_EQ ((int)juce::JSON::parse (mono.out)["channels"], 1);
    EXPECT_NEAR ((double)juce::JSON::parse (mono.out)["integratedLufs"], -23.01, 0.1);
}

TEST_F (CliTest, WritesOneSeriesRowPerHundredMilliseconds)
{
    const auto file = writeWav ("steps.wav", join (sine (1000.0, -30.0, 2.0), sine (1000.0, -20.0, 2.0)));
    const auto csv = dir.getChildFile ("series.csv");
    const auto result = run ("measure " + file.getFullPathName().quoted() + " --block 333 --series " + csv.getFullPathName().quoted());
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_TRUE (result.out.contains ("Integrated loudness"));

    juce::StringArray lines;
    lines.addLines (csv.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 41);
    EXPECT_EQ (lines[0], "time_s,momentary_lufs,short_term_lufs");
    EXPECT_EQ (lines[1], "0.1,,") << "no value before four blocks";
    auto row = [&] (int i)
    { return juce::StringArray::fromTokens (lines[i], ",", ""); };
    EXPECT_EQ (row (4)[0], "0.4");
    EXPECT_NEAR (row (4)[1].getDoubleValue(), -30.0, 0.1);
    EXPECT_TRUE (row (29)[2].isEmpty());
    EXPECT_NEAR (row (40)[1].getDoubleValue(), -20.0, 0.1);
    EXPECT_FALSE (row (30)[2].isEmpty());
}

TEST_F (CliTest, RejectsBadInputWithOneLineAndStatusTwo)
{
    const auto text = dir.getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio at all"));
    const auto three = writeWav ("three.wav", noise (1, -20.0, 0.1, 3));
    const auto empty = writeWav ("empty.wav", silence (0.0));
    // Case: arguments, a word the message must contain
    const std::pair<juce::String, juce::String> cases[] = {
        { "measure " + dir.getChildFile ("missing.wav").getFullPathName().quoted(), "no such file" },
        { "measure " + dir.getFullPathName().quoted(), "folder" },
        { "measure " + text.getFullPathName().quoted(), "decode" },
        { "measure " + three.getFullPathName().quoted(), "3 channels" },
        { "measure " + empty.getFullPathName().quoted(), "no audio" },
        { "measure --loud", "unknown option" },
        { "measure --block 0", "--block" },
        { "measure --block many", "--block" },
        { "measure --series", "needs a value" },
        { "measure a.wav b.wav", "one file" },
        { "measure --series " + dir.getFullPathName().quoted(), "folder" },
        { "frobnicate", "unknown command" },
    };
    for (const auto& [arguments, word] : cases)
        expectBadInput (arguments, word);
}

TEST_F (CliTest, GalleryRendersOnePictureAPaletteAndOneOfTheControls)
{
    const auto out = dir.getChildFile ("gallery");
    const auto r = run ("gallery " + out.getFullPathName().quoted());
    ASSERT_EQ (r.status, 0) << r.err;
    const auto pictures = out.findChildFiles (juce::File::findFiles, false, "*.png");
    EXPECT_EQ (pictures.size(), 11);
    for (const auto& picture : pictures)
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture).isValid()) << picture.getFileName();

    const auto onFile = run ("gallery " + dir.getChildFile ("stdout.txt").getFullPathName().quoted());
    EXPECT_EQ (onFile.status, 2) << "a path that is a file";
    EXPECT_EQ (run ("gallery").status, 2);
}

TEST_F (CliTest, MeasuresTheBuiltInDemoProgrammeWithoutAFile)
{
    const auto r = run ("measure --json");
    ASSERT_EQ (r.status, 0) << r.err;
    const auto json = juce::JSON::parse (r.out);
    EXPECT_NEAR ((double)json["seconds"], 30.0, 1e-6);
    EXPECT_GT ((double)json["integratedLufs"], -30.0);
    EXPECT_GT ((double)json["loudnessRangeLu"], 3.0) << "the programme has quiet and loud sections";
    EXPECT_EQ (run ("measure --json").out, r.out) << "the programme is deterministic";
}
} // namespace velmora
