// velmora-cli as a user runs it: real files in, text, JSON, CSV and pictures out, one line with status 2 for bad
// input and status 1 for an output that could not be written.
#include "editor/Editor.h"
#include "support/CliFixture.h"
#include "support/Signals.h"
#include "support/SoundFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <limits>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

        /** Writes audio in any format libsndfile writes (format is its SF_FORMAT_ code), with the channel map
            (SF_CHANNEL_MAP_ positions) and the FLAC or Ogg comment ("NAME=value") when given. */
        juce::File writeSoundFile (const juce::String& name, int format, const juce::AudioBuffer<float>& audio, double rate = testRate,
            std::vector<int> channelMap = {}, const std::string& comment = {}) const
        {
            return test::writeSoundFile (dir.getChildFile (name), format, audio, rate, channelMap, comment);
        }

        /** Writes a WAV file's RIFF and data sizes, as a streaming writer leaves them where it cannot know them;
            with chunkAfterBytes, also a chunk header after that many bytes of audio that fills the rest of the file. */
        static void setWaveSizes (const juce::File& file, std::uint32_t riffSize, std::uint32_t dataSize, std::uint32_t chunkAfterBytes = 0)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            auto* data = static_cast<char*> (bytes.getData());
            const char dataTag[] = "data";
            const auto at = (size_t)(std::search (data, data + bytes.getSize(), dataTag, dataTag + 4) - data);
            const auto put = [&] (size_t offset, std::uint32_t value)
            {
                const auto little = juce::ByteOrder::swapIfBigEndian (value);
                std::memcpy (data + offset, &little, 4);
            };
            put (4, riffSize);
            put (at + 4, dataSize);
            if (chunkAfterBytes > 0)
            {
                const auto chunk = at + 8 + chunkAfterBytes;
                ASSERT_LE (chunk + 8, bytes.getSize());
                std::memcpy (data + chunk, "JUNK", 4);
                put (chunk + 4, (std::uint32_t) (bytes.getSize() - chunk - 8));
            }
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }

        /** Leaves all ones in a WAV file's sizes, as ffmpeg does writing into a pipe. */
        static void markAsStreamed (const juce::File& file) { setWaveSizes (file, 0xffffffffu, 0xffffffffu); }

        /** The series a plain file gets, for comparing other destinations with. */
        juce::String referenceSeries (const juce::File& audio) const
        {
            const auto csv = dir.getChildFile ("reference.csv");
            EXPECT_EQ (run ("measure " + audio.getFileName() + " --series reference.csv").status, 0);
            return csv.loadFileAsString();
        }
    };

    juce::var measuredJson (const CliResult& r)
    {
        EXPECT_EQ (r.status, 0) << r.err;
        return juce::JSON::parse (r.out);
    }

    /** The momentary (column 1) or short-term (column 2) values of series CSVs, pooled; empty cells are none. */
    std::vector<double> seriesColumn (const juce::Array<juce::File>& csvs, int column)
    {
        std::vector<double> values;
        for (const auto& csv : csvs)
        {
            juce::StringArray lines;
            lines.addLines (csv.loadFileAsString().trimEnd());
            for (int i = 1; i < lines.size(); ++i)
                if (const auto cell = juce::StringArray::fromTokens (lines[i], ",", "")[column]; cell.isNotEmpty())
                    values.push_back (cell.getDoubleValue());
        }
        return values;
    }

    double meanLufs (const std::vector<double>& lufs)
    {
        double power = 0.0;
        for (const auto l : lufs)
            power += std::pow (10.0, (l + 0.691) / 10.0);
        return 10.0 * std::log10 (power / (double)lufs.size()) - 0.691;
    }

    std::vector<double> above (const std::vector<double>& lufs, double gate)
    {
        std::vector<double> kept;
        std::copy_if (lufs.begin(), lufs.end(), std::back_inserter (kept), [gate] (double l)
            { return l > gate; });
        return kept;
    }

    /** BS.1770 integrated loudness of gating blocks given by their loudness: absolute gate, then relative gate. */
    double gatedLoudness (const std::vector<double>& momentary)
    {
        const auto loud = above (momentary, -70.0);
        return meanLufs (above (loud, meanLufs (loud) - 10.0));
    }

    /** EBU Tech 3342 loudness range of short-term values: gates, then the 10th to the 95th percentile. */
    double loudnessRangeOf (const std::vector<double>& shortTerm)
    {
        const auto loud = above (shortTerm, -70.0);
        auto kept = above (loud, meanLufs (loud) - 20.0);
        std::sort (kept.begin(), kept.end());
        const auto at = [&] (double fraction)
        { return kept[(size_t)std::lround (fraction * (double)(kept.size() - 1))]; };
        return at (0.95) - at (0.10);
    }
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

TEST_F (CliTest, PrintsTheMetersMaximaOverWindowsBetweenBlockEndsAndSeriesThemRunning)
{
    // A 3 s tone at -23 dBFS and a 400 ms burst at -20 dBFS, both starting 50 ms after a block end: windows ending
    // only on block ends read them 0.07 and 0.58 LU low.
    auto programme = silence (0.05);
    for (const auto& part : { sine (1000.0, -23.0, 3.0), silence (3.0), sine (1000.0, -20.0, 0.4), silence (0.5) })
        programme = join (programme, part);
    writeWav ("bursts.wav", programme);
    const auto json = measuredJson (run ("measure bursts.wav --json --series series.csv"));
    EXPECT_NEAR ((double)json["shortTermMaxLufs"], -23.0, 0.02);
    EXPECT_NEAR ((double)json["momentaryMaxLufs"], -20.0, 0.02);

    // Each row carries the maxima so far, which reach the printed ones; between the bursts the momentary maximum
    // is the tone's, and the burst lifts it above every 100 ms value.
    juce::StringArray lines;
    lines.addLines (dir.getChildFile ("series.csv").loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 70);
    auto row = [&] (int i)
    { return juce::StringArray::fromTokens (lines[i], ",", ""); };
    auto momentary = -std::numeric_limits<double>::infinity();
    for (int i = 1; i < lines.size(); ++i)
    {
        SCOPED_TRACE (lines[i]);
        ASSERT_EQ (row (i).size(), 5);
        EXPECT_EQ (row (i)[3].isEmpty(), i < 4);
        EXPECT_EQ (row (i)[4].isEmpty(), i < 30);
        if (i > 4)
        {
            EXPECT_GE (row (i)[3].getDoubleValue(), row (i - 1)[3].getDoubleValue());
        }
        if (! row (i)[1].isEmpty())
            momentary = std::max (momentary, row (i)[1].getDoubleValue());
    }
    EXPECT_NEAR (row (60)[3].getDoubleValue(), -23.0, 0.02) << "before the burst";
    EXPECT_NEAR (row (65)[3].getDoubleValue(), -20.0, 0.02) << "the burst ends 6.45 s in";
    EXPECT_LT (momentary, -20.5);
    EXPECT_EQ (row (69)[3].getDoubleValue(), (double)json["momentaryMaxLufs"]);
    EXPECT_EQ (row (69)[4].getDoubleValue(), (double)json["shortTermMaxLufs"]);
}

TEST_F (CliTest, MeasuresSurroundFilesWithBs1770sChannelWeights)
{
    // EBU Tech 3341 case 6 in 1 kHz tones: L and R at -28 dBFS, C at -24, the surround pair at -30 (in 7.1 the
    // side and the back pair at -33 each) read -23.0 LUFS with the surround channels weighted 1.41. The LFE, where
    // present, is a loud 60 Hz tone that loudness leaves out and true peak reads. Without the surround pair (3.1)
    // the same front reads 1.44 LU lower; front left and right of centre at -30, weighted 1.0, add 0.79 LU.
    using S = std::vector<int>;
    constexpr int fl = SF_CHANNEL_MAP_LEFT, fr = SF_CHANNEL_MAP_RIGHT, fc = SF_CHANNEL_MAP_CENTER, lfe = SF_CHANNEL_MAP_LFE;
    constexpr int rl = SF_CHANNEL_MAP_REAR_LEFT, rr = SF_CHANNEL_MAP_REAR_RIGHT, sl = SF_CHANNEL_MAP_SIDE_LEFT, sr = SF_CHANNEL_MAP_SIDE_RIGHT;
    const std::string mask31 = "WAVEFORMATEXTENSIBLE_CHANNEL_MASK=0xf"; // as ffmpeg tags a 3.1 FLAC file
    struct Case
    {
        const char* name;
        juce::String file;
        int format;
        std::vector<int> map;
        std::string comment;
        std::vector<double> peakDbfs;
        int lfeChannel;
        const char* layout; // as the text prints it
        bool assumed; // without a map: the stderr line names the order
        double lufs, toleranceLu;
        bool lossy; // the codec's error on these tones is a few hundredths of a LU, and decibels on the 60 Hz peak
    };
    const Case cases[] = {
        { "5.0 in a WAV without a map: the usual order", "case6.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, {}, { -28, -28, -24, -30, -30 }, -1, "5.0 (L R C Ls Rs)", true, -23.0, 0.05, false },
        { "5.1 in a WAV without a map: the LFE fourth", "plain51.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, {}, { -28, -28, -24, 0, -30, -30 }, 3, "5.1 (L R C LFE Ls Rs)", true, -23.0, 0.05, false },
        { "5.1 with WAVE_FORMAT_EXTENSIBLE's mask of side channels", "side51.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, S { fl, fr, fc, lfe, sl, sr }, {},
            { -28, -28, -24, 0, -30, -30 }, 3, "5.1 (L R C LFE Ls Rs)", false, -23.0, 0.05, false },
        { "5.1 with WAVE_FORMAT_EXTENSIBLE's usual mask: the back pair is the surround pair", "back51.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, S { fl, fr, fc, lfe, rl, rr }, {},
            { -28, -28, -24, 0, -30, -30 }, 3, "5.1 (L R C LFE Ls Rs)", false, -23.0, 0.05, false },
        { "5.0 in CAF with the centre last, where the true-peak meter takes it alone", "centre-last.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, S { fl, fr, rl, rr, fc }, {},
            { -28, -28, -30, -30, -24 }, -1, "5.0 (L R Ls Rs C)", false, -23.0, 0.05, false },
        { "7.1 with WAVE_FORMAT_EXTENSIBLE's mask: back and side pairs", "film71.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, S { fl, fr, fc, lfe, rl, rr, sl, sr }, {},
            { -28, -28, -24, 0, -33, -33, -33, -33 }, 3, "7.1 (L R C LFE Lb Rb Ls Rs)", false, -23.0, 0.05, false },
        { "8 channels in a WAV without a map: WAVE's order, back before side", "plain71.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, {},
            { -28, -28, -24, 0, -33, -33, -33, -33 }, 3, "7.1 (L R C LFE Lb Rb Ls Rs)", true, -23.0, 0.05, false },
        { "8 channels with the mask libsndfile gives them: front left and right of centre", "wide71.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, {}, {},
            { -28, -28, -24, 0, -30, -30, -30, -30 }, 3, "7.1 (L R C LFE Ls Rs Lc Rc)", false, -22.22, 0.05, false },
        { "5.1 FLAC: the format's own order", "mix51.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, {}, {}, { -28, -28, -24, 0, -30, -30 }, 3, "5.1 (L R C LFE Ls Rs)", false, -23.0, 0.05, false },
        { "3.1 FLAC with a channel mask comment over the format's 4.0", "mix31.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, {}, mask31, { -28, -28, -24, 0 }, 3, "3.1 (L R C LFE)", false, -24.46, 0.05, false },
        { "5.1 Ogg Vorbis: Vorbis' order, centre second and LFE last", "mix51.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, {}, { -28, -24, -28, -30, -30, -6 }, 5, "5.1 (L C R Ls Rs LFE)", false, -23.0, 0.1, true },
        { "3.1 Ogg Vorbis with a channel mask comment over the format's 4.0", "mix31.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, {}, mask31, { -28, -28, -24, -6 }, 3, "3.1 (L R C LFE)", false, -24.46, 0.1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> audio ((int)c.peakDbfs.size(), samplesFor (5.0, testRate));
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            audio.copyFrom (ch, 0, sine (ch == c.lfeChannel ? 60.0 : 1000.0, c.peakDbfs[(size_t)ch], 5.0, 1), 0, 0, audio.getNumSamples());
        writeSoundFile (c.file, c.format, audio, testRate, c.map, c.comment);

        const auto r = run ("measure " + c.file + " --json");
        const auto json = measuredJson (r);
        EXPECT_NEAR ((double)json["integratedLufs"], c.lufs, c.toleranceLu);
        EXPECT_NEAR ((double)json["momentaryMaxLufs"], c.lufs, c.toleranceLu);
        if (! c.lossy)
        {
            EXPECT_NEAR ((double)json["truePeakDbtp"], *std::max_element (c.peakDbfs.begin(), c.peakDbfs.end()), 0.1) << "over every channel";
        }
        EXPECT_EQ ((int)json["channels"], audio.getNumChannels());
        const juce::String layout (c.layout);
        EXPECT_EQ (json["layout"].toString(), layout.upToFirstOccurrenceOf (" ", false, false));
        EXPECT_TRUE (run ("measure " + c.file).out.contains ("(48000 Hz, " + layout + ", 5.0 s)"));
        if (! c.assumed)
        {
            EXPECT_TRUE (r.err.isEmpty()) << r.err;
        }
        else
        {
            const auto order = layout.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            EXPECT_TRUE (r.err.contains ("no channel map") && r.err.contains (order)) << r.err;
            EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << r.err;
        }
    }
}

TEST_F (CliTest, ReportsNoValueAsNullForSilenceAndMeasuresMonoAsOneChannel)
{
    const auto quiet = run ("measure " + writeWav ("quiet.wav", silence (1.0)).getFullPathName().quoted() + " --json");
    ASSERT_EQ (quiet.status, 0) << quiet.err;
    const auto json = juce::JSON::parse (quiet.out);
    EXPECT_TRUE (json["integratedLufs"].isVoid()) << quiet.out;
    EXPECT_TRUE (json["truePeakDbtp"].isVoid()) << quiet.out;
    EXPECT_TRUE (json["loudnessRangeLu"].isVoid()) << "no short-term value above the absolute gate";

    const auto mono = run ("measure " + writeWav ("mono.wav", sine (997.0, -20.0, 4.0, 1)).getFullPathName().quoted() + " --json");
    ASSERT_EQ (mono.status, 0) << mono.err;
    EXPECT_EQ ((int)juce::JSON::parse (mono.out)["channels"], 1);
    EXPECT_NEAR ((double)juce::JSON::parse (mono.out)["integratedLufs"], -23.01, 0.1);
}

TEST_F (CliTest, SaysOnceWhyReadingsHaveNoValue)
{
    // Case: file, its audio, the reason the text gives (none when every reading has a value), whether the
    // loudness range has a value
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> audio;
        const char* reason;
        bool hasRange;
    };
    const Case cases[] = {
        { "blip.wav", sine (1000.0, -20.0, 0.3), "shorter than 400 ms", false },
        { "short.wav", sine (1000.0, -20.0, 2.0), "shorter than 3 s", false },
        { "silent.wav", silence (5.0), "silent (nothing above -70 LUFS)", false },
        { "faint.wav", sine (1000.0, -75.0, 5.0), "silent (nothing above -70 LUFS)", false },
        { "tone.wav", sine (1000.0, -20.0, 4.0), nullptr, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeWav (c.name, c.audio);
        const auto text = run ("measure " + juce::String (c.name));
        EXPECT_EQ (text.status, 0) << text.err;
        const juce::String note (juce::CharPointer_UTF8 ("\xe2\x80\x94 no value: "));
        if (c.reason != nullptr)
        {
            EXPECT_TRUE (text.out.trimEnd().endsWith (note + c.reason)) << text.out;
            EXPECT_EQ (text.out.indexOf (note), text.out.lastIndexOf (note)) << "once";
        }
        else
            EXPECT_FALSE (text.out.contains (note)) << text.out;
        EXPECT_EQ (measuredJson (run ("measure " + juce::String (c.name) + " --json"))["loudnessRangeLu"].isVoid(), ! c.hasRange);
    }

    // In a batch, one line a reason, naming the files.
    const auto batch = run ("measure blip.wav short.wav silent.wav tone.wav faint.wav");
    EXPECT_TRUE (batch.out.contains ("no value: silent (nothing above -70 LUFS) (silent.wav, faint.wav)\n")) << batch.out;
    EXPECT_TRUE (batch.out.contains ("no value: shorter than 3 s (short.wav)\n")) << batch.out;
    EXPECT_TRUE (batch.out.contains ("no value: shorter than 400 ms (blip.wav)\n")) << batch.out;

    // The album's blocks never span two files: what counts is each file's length, not the total.
    writeWav ("short2.wav", sine (500.0, -20.0, 2.0));
    writeWav ("blip2.wav", sine (500.0, -20.0, 0.3));
    ASSERT_TRUE (dir.getChildFile ("notes.txt").replaceWithText ("not audio"));
    // Case: the batch, the album's line
    const std::pair<const char*, const char*> albums[] = {
        { "short.wav short2.wav", "no value: no file lasts 3 s (Album)" }, // 4 s in all
        { "blip.wav blip2.wav", "no value: no file lasts 400 ms (Album)" }, // 0.6 s in all
        { "silent.wav short.wav", "no value: every file is shorter than 3 s or silent (Album)" },
        { "silent.wav faint.wav", "no value: silent (nothing above -70 LUFS) (silent.wav, faint.wav, Album)" },
        { "notes.txt notes.txt", "no value: no file could be measured (Album)" },
    };
    for (const auto& [files, line] : albums)
    {
        const auto album = run ("measure " + juce::String (files));
        EXPECT_TRUE (album.out.contains (juce::String (line) + "\n")) << files << ":\n"
                                                                      << album.out;
    }
}

TEST_F (CliTest, ReadsStandardInputAsTheFileItCarries)
{
    const auto audio = join (noise (7, -18.0, 5.0), sine (440.0, -30.0, 3.0));
    writeWav ("song.wav", audio);
    writeWav ("streamed.wav", audio);
    markAsStreamed (dir.getChildFile ("streamed.wav"));
    writeSoundFile ("song.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, audio);
    writeSoundFile ("song.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, audio);
    ASSERT_TRUE (dir.getChildFile ("tmp").createDirectory());
    const auto expected = run ("measure song.wav --json").out;
    ASSERT_TRUE (expected.startsWith ("{\"integratedLufs\""));

    // Case: how the audio reaches the tool, the input named, the file whose figures it must give
    struct Case
    {
        const char* how;
        const char* input;
        const char* file;
    };
    constexpr Case cases[] = {
        { "cat song.wav |", "-", "song.wav" },
        { "cat streamed.wav |", "-", "song.wav" },
        { "cat song.flac |", "-", "song.flac" },
        { "cat song.ogg |", "-", "song.ogg" },
        { "< song.flac", "-", "song.flac" },
        { "< streamed.wav", "-", "streamed.wav" },
        // A pipe named by a path, as "<(ffmpeg ...)" gives: copied like standard input, never read as a file.
        { "cat song.flac |", "/dev/stdin", "song.flac" },
        { "cat streamed.wav |", "/dev/stdin", "song.wav" },
    };
    for (const auto& [how, input, file] : cases)
    {
        SCOPED_TRACE (juce::String (how) + " " + input);
        const juce::String way (how);
        const auto piped = way.endsWith ("|");
        const auto r = runRedirected ("export TMPDIR=tmp", "measure " + juce::String (input) + " --json", piped ? juce::String() : way,
            piped ? way.dropLastCharacters (2) : juce::String());
        EXPECT_EQ (r.status, 0) << r.err;
        EXPECT_EQ (r.out, run ("measure " + juce::String (file) + " --json").out);
        if (piped)
        {
            EXPECT_TRUE (r.err.isEmpty()) << "a stream's placeholder sizes are no fault: " << r.err;
        }
    }
    EXPECT_EQ (dir.getChildFile ("tmp").findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 0)
        << "no temporary file left behind";

    // Standard input among files, named "-" as given.
    const auto batch = runRedirected ({}, "measure song.flac - --json", {}, "cat song.wav");
    const auto files = juce::JSON::parse (batch.out)["files"];
    ASSERT_EQ (files.size(), 2) << batch.out << batch.err;
    EXPECT_EQ (files[1]["path"].toString(), "-");
    EXPECT_EQ (files[1]["integratedLufs"].toString(), juce::JSON::parse (expected)["integratedLufs"].toString());

    expectFailure (runRedirected ({}, "measure -", "<&-"), 2, "closed", "cannot read standard input: it is closed");
    expectFailure (runRedirected ({}, "measure -", {}, "echo not audio"), 2, "text", "cannot measure standard input: it holds text");
}

TEST_F (CliTest, CountsSamplesThatAreNotNumbersAndMeasuresThemAsSilence)
{
    auto damaged = sine (1000.0, -23.0, 6.0);
    auto patched = damaged;
    damaged.setSample (0, 1000, std::numeric_limits<float>::quiet_NaN());
    damaged.setSample (1, 90000, std::numeric_limits<float>::infinity());
    patched.setSample (0, 1000, 0.0f);
    patched.setSample (1, 90000, 0.0f);
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory());
    writeSoundFile ("sub/damaged.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, damaged);
    const auto bad = run ("measure sub/damaged.wav --json");
    const auto good = run ("measure " + writeSoundFile ("patched.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, patched).getFileName() + " --json");
    const auto json = measuredJson (bad);
    EXPECT_EQ ((int)json["nonFiniteSamples"], 2);
    EXPECT_EQ ((int)measuredJson (good)["nonFiniteSamples"], 0);
    for (const auto* key : { "integratedLufs", "truePeakDbtp", "momentaryMaxLufs", "shortTermLufs" })
        EXPECT_EQ ((double)json[key], (double)measuredJson (good)[key]) << key;
    EXPECT_TRUE (bad.err.contains ("\"sub/damaged.wav\" holds 2 samples")) << "the path as given: " << bad.err;
    EXPECT_EQ (bad.err.trimEnd().indexOfChar ('\n'), -1) << "one warning line";
    EXPECT_TRUE (good.err.isEmpty());
}

TEST_F (CliTest, ReadsTheFormatsUsersDeliverIn)
{
    // Case: file name, libsndfile format, sample rate, tolerance of the integrated loudness (lossy codecs move it)
    struct Case
    {
        const char* name;
        int format;
        double rate, toleranceLu;
    };
    constexpr Case cases[] = {
        { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000.0, 0.1 },
        { "big.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 48000.0, 0.1 },
        { "tone.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 44100.0, 0.1 },
        { "tone.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 96000.0, 0.1 },
        { "tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100.0, 0.3 },
        { "tone.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000.0, 0.3 },
        { "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100.0, 0.3 },
        { "phone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = writeSoundFile (c.name, c.format, sine (997.0, -20.0, 6.0, 2, c.rate), c.rate);
        const auto r = run ("measure " + juce::String (c.name) + " --json");
        const auto json = measuredJson (r);
        EXPECT_NEAR ((double)json["integratedLufs"], -20.0, c.toleranceLu) << r.out;
        EXPECT_EQ ((double)json["sampleRate"], c.rate);
        EXPECT_NEAR ((double)json["seconds"], 6.0, 0.01);
        EXPECT_TRUE (r.err.isEmpty()) << r.err;
    }
}

TEST_F (CliTest, MeasuresOnlyTheAudioPresentWhenTheHeaderPromisesMore)
{
    const auto full = sine (997.0, -20.0, 8.0);

    // Case: file, the share of its bytes kept (none cut for a streamed header), seconds present, words of the warning
    struct Case
    {
        juce::File file;
        double bytesKept;
        double seconds;
        const char* warning;
    };
    const Case cases[] = {
        { writeWav ("cut.wav", full), 0.5, 4.0, "is cut short" },
        { writeWav ("streamed.wav", full), 1.0, 8.0, "header without sizes" },
        { writeSoundFile ("cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, full), 0.25, 2.0, "is cut short" },
        { writeSoundFile ("cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, full), 0.5, 4.0, "is cut short" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        if (c.bytesKept < 1.0)
            ASSERT_EQ (::truncate (c.file.getFullPathName().toRawUTF8(), (off_t)((double)c.file.getSize() * c.bytesKept)), 0);
        else
            markAsStreamed (c.file);
        const auto r = run ("measure " + c.file.getFileName() + " --json");
        const auto json = measuredJson (r);
        EXPECT_NEAR ((double)json["seconds"], c.seconds, 0.3) << "the length held, not the length announced";
        EXPECT_NEAR ((double)json["integratedLufs"], -20.0, 0.1);
        EXPECT_NEAR ((double)json["loudnessRangeLu"], 0.0, 0.1) << "no silence measured after the end";
        EXPECT_TRUE (r.err.startsWith ("velmora-cli: warning: \"" + c.file.getFileName() + "\"")) << r.err;
        EXPECT_TRUE (r.err.contains (c.warning)) << r.err;
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << "one line: " << r.err;
    }

    // An RF64 header whose 64-bit data size announces far more than an int counts in hours.
    const auto lying = writeSoundFile ("lying.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, sine (997.0, -20.0, 1.0));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (lying.loadFileAsData (bytes));
    ASSERT_GE (bytes.getSize(), 36u);
    auto* header = static_cast<unsigned char*> (bytes.getData());
    ASSERT_EQ (std::memcmp (header + 12, "ds64", 4), 0);
    const std::uint64_t announced = std::uint64_t (1) << 62; // about 6.7e9 hours of 16-bit stereo at 48 kHz
    for (int i = 0; i < 8; ++i)
        header[28 + i] = (unsigned char)(announced >> (8 * i));
    ASSERT_TRUE (lying.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto r = run ("measure " + lying.getFileName() + " --json");
    EXPECT_NEAR ((double)measuredJson (r)["seconds"], 1.0, 0.1);
    EXPECT_TRUE (r.err.contains ("its header announces 6") && r.err.contains (" h ")) << r.err;
}

TEST_F (CliTest, MeasuresAllOfAStreamLongerThanItsHeaderSays)
{
    // A stream outgrows its writer's placeholder sizes (sox's at 2 GiB, ffmpeg's at 4 GiB): here 3 s of audio behind
    // a header whose sizes say less, the same case without gigabytes. 24-bit stereo: 6 bytes a frame.
    writeWav ("original.wav", join (noise (3, -20.0, 1.0), sine (500.0, -14.0, 2.0)));
    const auto expected = run ("measure original.wav --json").out;
    constexpr std::uint32_t oneSecond = 48000 * 6, allOnes = 0xffffffffu, sox = 0x7ffff000u / 6 * 6;

    // Case: the header's sizes, whether a chunk follows the first second, the seconds measured, words of the
    // warning for a file (none for a stream, whose writer could not know the length)
    struct Case
    {
        const char* name;
        std::uint32_t riffSize, dataSize;
        bool chunkAfterOneSecond;
        double seconds;
        const char* fileWarning;
    };
    constexpr Case cases[] = {
        { "a stream's all-ones RIFF size, a data size of 1 s: all of it", allOnes, oneSecond, false, 3.0, "has a header without sizes" },
        { "sox's placeholder, whole frames within 0x7FFFF000: no false cut", sox + 36, sox, false, 3.0, "has a header without sizes" },
        { "an all-ones RIFF size but a chunk after 1 s of audio: the data size holds", allOnes, oneSecond, true, 1.0, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = dir.getChildFile ("header.wav");
        ASSERT_TRUE (dir.getChildFile ("original.wav").copyFileTo (file));
        setWaveSizes (file, c.riffSize, c.dataSize, c.chunkAfterOneSecond ? oneSecond : 0);
        const auto asFile = run ("measure header.wav --json");
        const auto asStream = runRedirected ({}, "measure - --json", {}, "cat header.wav");
        for (const auto* r : { &asFile, &asStream })
        {
            EXPECT_NEAR ((double)measuredJson (*r)["seconds"], c.seconds, 1e-6) << r->out;
            if (c.seconds == 3.0)
            {
                EXPECT_EQ (r->out, expected) << "the figures of the whole file";
            }
        }
        EXPECT_TRUE (asStream.err.isEmpty()) << asStream.err;
        if (c.fileWarning != nullptr)
            EXPECT_TRUE (asFile.err.contains (juce::String ("\"header.wav\" ") + c.fileWarning)) << asFile.err;
        else
            EXPECT_TRUE (asFile.err.isEmpty()) << asFile.err;
    }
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
    EXPECT_EQ (lines[0], "time_s,momentary_lufs,short_term_lufs,momentary_max_lufs,short_term_max_lufs");
    EXPECT_EQ (lines[1], "0.1,,,,") << "no value before four blocks";
    auto row = [&] (int i)
    { return juce::StringArray::fromTokens (lines[i], ",", ""); };
    EXPECT_EQ (row (4)[0], "0.4");
    EXPECT_NEAR (row (4)[1].getDoubleValue(), -30.0, 0.1);
    EXPECT_TRUE (row (29)[2].isEmpty());
    EXPECT_NEAR (row (40)[1].getDoubleValue(), -20.0, 0.1);
    EXPECT_FALSE (row (30)[2].isEmpty());
}

TEST_F (CliTest, WritesTheSeriesThroughLinksDevicesAndStandardOutput)
{
    const auto audio = writeWav ("tone.wav", sine (1000.0, -23.0, 3.0));
    const auto expected = referenceSeries (audio);
    ASSERT_TRUE (expected.startsWith ("time_s,"));
    const auto path = [this] (const char* name)
    { return dir.getChildFile (name).getFullPathName().toStdString(); };

    // Case: destination, set-up, the CSV as it arrives there (read while the tool runs for a FIFO), a check on
    // what the destination still is afterwards
    struct Case
    {
        const char* name;
        const char* argument;
        std::function<void()> setUp;
        std::function<juce::String (const CliResult&)> written;
        std::function<bool()> stillSame;
    };
    juce::String fromFifo;
    std::thread reader;
    const Case cases[] = {
        { "a symbolic link to a file: the target is replaced and the link kept", "link.csv", [&]
            {
                dir.getChildFile ("target.csv").replaceWithText ("old");
                ::symlink ("target.csv", path ("link.csv").c_str()); },
            [&] (const CliResult&)
            { return dir.getChildFile ("target.csv").loadFileAsString(); },
            [&]
            { return dir.getChildFile ("link.csv").isSymbolicLink(); } },
        { "a file with a second hard link: both names see the new series", "first.csv", [&]
            {
                dir.getChildFile ("first.csv").replaceWithText ("old");
                ::link (path ("first.csv").c_str(), path ("second.csv").c_str()); },
            [&] (const CliResult&)
            { return dir.getChildFile ("second.csv").loadFileAsString(); },
            [&]
            { return dir.getChildFile ("first.csv").loadFileAsString() == expected; } },
        { "a FIFO, read by another process as it is written", "pipe", [&]
            {
                ASSERT_EQ (::mkfifo (path ("pipe").c_str(), 0600), 0);
                reader = std::thread ([&, fifo = path ("pipe")]
                    {
                    const auto fd = ::open (fifo.c_str(), O_RDONLY);
                    std::string text;
                    char chunk[4096];
                    for (ssize_t n; fd >= 0 && (n = ::read (fd, chunk, sizeof (chunk))) > 0;)
                        text.append (chunk, (size_t) n);
                    ::close (fd);
                    fromFifo = juce::String::fromUTF8 (text.data(), (int) text.size()); }); },
            [&] (const CliResult&)
            {
                // Releases the reader should the tool never have opened the FIFO.
                if (const auto writer = ::open (path ("pipe").c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close (writer);
                reader.join();
                return fromFifo;
            },
            [&]
            {
                struct stat status;
                return ::lstat (path ("pipe").c_str(), &status) == 0 && S_ISFIFO (status.st_mode);
            } },
        { "standard output: the readings move to stderr", "-", [] {}, [] (const CliResult& r)
            { return r.out; },
            []
            { return true; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.setUp();
        const auto r = run ("measure tone.wav --series " + juce::String (c.argument));
        EXPECT_EQ (c.written (r), expected);
        EXPECT_EQ (r.status, 0) << r.err;
        EXPECT_TRUE (c.stillSame());
        EXPECT_TRUE ((juce::String (c.argument) == "-" ? r.err : r.out).contains ("Integrated loudness"));
    }
}

TEST_F (CliTest, ReportsAFailedWriteWithStatusOneAndKeepsTheOldFile)
{
    writeWav ("long.wav", sine (1000.0, -23.0, 30.0));
    ::symlink ("/dev/full", dir.getChildFile ("full.csv").getFullPathName().toRawUTF8());
    ::symlink ("/dev/full", dir.getChildFile ("full.png").getFullPathName().toRawUTF8());
    const auto kept = dir.getChildFile ("kept.csv");
    ASSERT_TRUE (kept.replaceWithText ("old series"));

    // Case: shell set-up, arguments, stdout redirected to, words of the one-line message
    struct Case
    {
        const char* before;
        juce::String arguments, stdoutPath, words;
    };
    const Case cases[] = {
        { "", "measure long.wav --series full.csv", "", "cannot write \"full.csv\": no space left on device" },
        { "", "snapshot --out full.png --seconds 0.1", "", "cannot write \"full.png\": no space left on device" },
        { "", "measure --json", "/dev/full", "cannot write to standard output: no space left on device" },
        { "", "measure long.wav --series -", "/dev/full", "cannot write to standard output: no space left on device" },
        { "", "measure long.wav --series nowhere/x.csv", "", "cannot write \"nowhere/x.csv\": no such file" },
        { "", "gallery long.wav", "", "cannot write into \"long.wav\": it is a file" },
        // A file-size limit of 8 x 512 bytes stops the series a third of the way through.
        { "ulimit -f 8", "measure long.wav --series kept.csv", "", "cannot write \"kept.csv\": file too large" },
    };
    for (const auto& c : cases)
    {
        const auto r = runWith (c.before, c.arguments, c.stdoutPath);
        expectFailure (r, 1, c.arguments, c.words);
    }
    EXPECT_EQ (kept.loadFileAsString(), "old series");
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, false, ".kept*").size(), 0) << "no temporary file left behind";
}

TEST_F (CliTest, RefusesAnOutputThatIsAnInputAndLeavesTheInputIntact)
{
    const auto audio = writeWav ("song.wav", sine (1000.0, -23.0, 1.0));
    writeWav ("other.wav", sine (500.0, -23.0, 1.0));
    ASSERT_TRUE (dir.getChildFile ("state.xml").replaceWithText (run ("state default").out));
    ASSERT_EQ (::link (audio.getFullPathName().toRawUTF8(), dir.getChildFile ("hard.wav").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("song.wav", dir.getChildFile ("link.csv").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("hard.wav", dir.getChildFile ("link.png").getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (dir.getChildFile ("sub").createDirectory());
    ASSERT_EQ (::symlink ("../state.xml", dir.getChildFile ("sub/state.png").getFullPathName().toRawUTF8()), 0);
    juce::MemoryBlock original, originalState;
    ASSERT_TRUE (audio.loadFileAsData (original));
    ASSERT_TRUE (dir.getChildFile ("state.xml").loadFileAsData (originalState));

    // Case: arguments, stdout redirection, the two paths the message names
    struct Case
    {
        const char* arguments;
        const char* redirection;
        const char* output;
        const char* input;
    };
    constexpr Case cases[] = {
        { "measure song.wav --series song.wav", "", "\"song.wav\"", "\"song.wav\"" },
        { "measure song.wav --series ./hard.wav", "", "\"./hard.wav\"", "\"song.wav\"" },
        { "measure hard.wav --series link.csv", "", "\"link.csv\"", "\"hard.wav\"" },
        { "measure song.wav --json", ">> hard.wav", "standard output", "\"song.wav\"" },
        { "snapshot song.wav --seconds 0.1 --out link.png", "", "\"link.png\"", "\"song.wav\"" },
        { "snapshot --state state.xml --seconds 0.1 --out sub/state.png", "", "\"sub/state.png\"", "\"state.xml\"" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.arguments);
        const auto r = runRedirected ({}, c.arguments, c.redirection);
        EXPECT_EQ (r.status, 2);
        EXPECT_TRUE (r.err.startsWith ("velmora-cli: cannot write ")) << r.err;
        EXPECT_TRUE (r.err.contains (juce::String (c.output) + ": it is the same file as ") && r.err.contains (c.input)) << r.err;
        EXPECT_EQ (r.err.trimEnd().indexOfChar ('\n'), -1) << r.err;
        juce::MemoryBlock now, nowState;
        ASSERT_TRUE (audio.loadFileAsData (now));
        ASSERT_TRUE (dir.getChildFile ("state.xml").loadFileAsData (nowState));
        EXPECT_TRUE (now == original) << "the audio is untouched";
        EXPECT_TRUE (nowState == originalState) << "the state is untouched";
    }
    EXPECT_TRUE (dir.getChildFile ("link.csv").isSymbolicLink());
    EXPECT_EQ (dir.findChildFiles (juce::File::findFiles, true, ".*").size(), 0) << "no temporary file left behind";

    // Another file of the same name elsewhere, or a different file, is no conflict.
    EXPECT_EQ (run ("measure song.wav --series other.csv").status, 0);
    EXPECT_EQ (run ("measure other.wav --series sub/song.wav").status, 0);
}

TEST_F (CliTest, ResultsForAClosedStandardOutputAreAFailedWrite)
{
    writeWav ("tone.wav", sine (1000.0, -23.0, 1.0));
    // Every command that prints its results; the framework's message-thread socket took a closed descriptor 1, so
    // they went nowhere and the run reported success.
    const char* commands[] = {
        "measure tone.wav --json",
        "measure tone.wav",
        "measure tone.wav --series -",
        "measure --json",
        "state default",
        "state sanitise tone.wav",
        "gallery pictures",
        "snapshot --seconds 0.1 --out -",
        "--help",
        "--version",
    };
    for (const auto* command : commands)
    {
        const auto r = runRedirected ({}, command, ">&-");
        expectFailure (r, 1, command, "cannot write to standard output: it is closed");
        EXPECT_EQ (runRedirected ({}, command, ">&- 2>&-").status, 1) << command << ", with stderr closed too";
    }
    EXPECT_FALSE (dir.getChildFile ("pictures").exists()) << "nothing written before the failure";

    // A snapshot into a file prints nothing, and a closed standard input is never read.
    EXPECT_EQ (runRedirected ({}, "snapshot --seconds 0.1 --out window.png", ">&-").status, 0);
    const auto r = runRedirected ({}, "measure tone.wav --json", "<&-");
    EXPECT_EQ (r.status, 0) << r.err;
    EXPECT_NEAR ((double)juce::JSON::parse (r.out)["integratedLufs"], -23.0, 0.1);
}

TEST_F (CliTest, MeasuresABatchAsSingleRunsDoAndTheAlbumOverThePooledBlocks)
{
    // Different rates, channels and levels; a loud and a quiet half, so the album's relative gate matters.
    writeWav ("loud.wav", join (noise (1, -12.0, 6.0), sine (1000.0, -18.0, 4.0)));
    writeSoundFile ("soft.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, noise (2, -30.0, 9.0, 1, 44100.0), 44100.0);
    writeWav ("mid.wav", join (sine (200.0, -24.0, 3.0), silence (2.0)));
    ASSERT_TRUE (dir.getChildFile ("notes.wav").replaceWithText ("not audio"));
    ASSERT_TRUE (dir.getChildFile ("series").createDirectory());
    const juce::StringArray files { "loud.wav", "soft.flac", "notes.wav", "mid.wav" };

    const auto r = run ("measure " + files.joinIntoString (" ") + " --json --series series");
    EXPECT_EQ (r.status, 2) << "a file that cannot be measured, after all the others were";
    EXPECT_TRUE (r.err.contains ("\"notes.wav\": it holds text")) << r.err;
    const auto json = juce::JSON::parse (r.out);
    const auto* results = json["files"].getArray();
    ASSERT_NE (results, nullptr) << r.out;
    ASSERT_EQ (results->size(), files.size());

    juce::Array<juce::File> csvs;
    double seconds = 0.0, peak = -1000.0, momentaryMax = -1000.0, shortTermMax = -1000.0;
    for (int i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (files[i]);
        const auto& entry = (*results)[i];
        EXPECT_EQ (entry["path"].toString(), files[i]) << "in the order given";
        if (files[i] == "notes.wav")
        {
            EXPECT_TRUE (entry["error"].toString().contains ("it holds text")) << r.out;
            EXPECT_FALSE (dir.getChildFile ("series/notes.csv").exists());
            continue;
        }
        // Exactly the figures a run of the file alone prints, and its series in the folder, named after it.
        const auto alone = juce::JSON::parse (run ("measure " + files[i] + " --json").out);
        ASSERT_TRUE (alone.isObject());
        auto* fields = alone.getDynamicObject();
        ASSERT_NE (entry.getDynamicObject(), nullptr);
        EXPECT_EQ (entry.getDynamicObject()->getProperties().size(), fields->getProperties().size() + 1);
        for (const auto& field : fields->getProperties())
            EXPECT_EQ (entry[field.name].toString(), field.value.toString()) << field.name.toString();
        const auto csv = dir.getChildFile ("series/" + juce::File (files[i]).getFileNameWithoutExtension() + ".csv");
        EXPECT_EQ (csv.loadFileAsString(), referenceSeries (dir.getChildFile (files[i])));
        csvs.add (csv);
        seconds += (double)entry["seconds"];
        peak = std::max (peak, (double)entry["truePeakDbtp"]);
        momentaryMax = std::max (momentaryMax, (double)entry["momentaryMaxLufs"]);
        shortTermMax = std::max (shortTermMax, (double)entry["shortTermMaxLufs"]);
    }

    // The album gates every file's blocks as one programme: computed here from the blocks in the series.
    const auto album = json["album"];
    const auto momentary = seriesColumn (csvs, 1), shortTerm = seriesColumn (csvs, 2);
    EXPECT_NEAR ((double)album["integratedLufs"], gatedLoudness (momentary), 0.01);
    EXPECT_NEAR ((double)album["loudnessRangeLu"], loudnessRangeOf (shortTerm), 0.1);
    EXPECT_GT (std::abs ((double)album["integratedLufs"] - meanLufs (above (momentary, -70.0))), 0.5) << "the relative gate acted";
    EXPECT_EQ ((double)album["truePeakDbtp"], peak);
    EXPECT_EQ ((double)album["momentaryMaxLufs"], momentaryMax);
    EXPECT_EQ ((double)album["shortTermMaxLufs"], shortTermMax);
    EXPECT_NEAR ((double)album["seconds"], seconds, 0.002);
    EXPECT_NEAR ((double)album["seconds"], 24.0, 0.01);

    // One file at a time gives the same; the text has a row a file, in order, and the album last.
    EXPECT_EQ (run ("measure " + files.joinIntoString (" ") + " --json --jobs 1").out, r.out);
    const auto text = run ("measure " + files.joinIntoString (" "));
    EXPECT_EQ (text.status, 2);
    juce::StringArray rows;
    rows.addLines (text.out.trimEnd());
    ASSERT_EQ (rows.size(), 2 + files.size() + 1) << text.out;
    for (int i = 0; i < files.size(); ++i)
        EXPECT_TRUE (rows[2 + i].endsWith ("  " + files[i] + (files[i] == "notes.wav" ? " (not measured)" : ""))) << rows[2 + i];
    EXPECT_TRUE (rows[2 + files.size()].endsWith ("  Album (3 of 4 files)")) << "it says a file was left out: " << rows[2 + files.size()];
    auto albumRow = juce::StringArray::fromTokens (rows[2 + files.size()], " ", "");
    albumRow.removeEmptyStrings();
    ASSERT_GE (albumRow.size(), 6) << rows[2 + files.size()];
    EXPECT_EQ (albumRow[0], juce::String ((double)album["integratedLufs"], 1));
    EXPECT_EQ (albumRow[1], juce::String ((double)album["loudnessRangeLu"], 1));
    EXPECT_EQ (albumRow[5], "0:24.0");
}

TEST_F (CliTest, GivesTheGainToATargetAndThePeakAfterIt)
{
    writeWav ("quiet.wav", sine (1000.0, -30.0, 4.0));
    auto peaky = sine (1000.0, -20.0, 4.0);
    peaky.setSample (0, 96000, 0.9f); // one sample: the loudness stays, the peak does not
    writeWav ("peaky.wav", peaky);
    const auto one = measuredJson (run ("measure quiet.wav --json --target -14"));
    EXPECT_NEAR ((double)one["gainToTargetDb"], -14.0 - (double)one["integratedLufs"], 0.0011);
    EXPECT_NEAR ((double)one["truePeakAfterGainDbtp"], (double)one["truePeakDbtp"] + (double)one["gainToTargetDb"], 0.0011);
    EXPECT_FALSE (run ("measure quiet.wav --json").out.contains ("gainToTargetDb")) << "only when asked";

    const auto batch = run ("measure quiet.wav peaky.wav --json --target -16.5");
    const auto json = measuredJson (batch);
    for (const auto& entry : { (*json["files"].getArray())[0], (*json["files"].getArray())[1], json["album"] })
    {
        EXPECT_NEAR ((double)entry["gainToTargetDb"], -16.5 - (double)entry["integratedLufs"], 0.0011) << batch.out;
        EXPECT_NEAR ((double)entry["truePeakAfterGainDbtp"], (double)entry["truePeakDbtp"] + (double)entry["gainToTargetDb"], 0.0011);
    }
    EXPECT_GT ((double)(*json["files"].getArray())[1]["truePeakAfterGainDbtp"], 0.0) << "the lone peak clips once raised";

    // The text names the gain and whether it clips.
    const auto text = run ("measure quiet.wav peaky.wav --target -16.5");
    juce::StringArray rows;
    rows.addLines (text.out);
    ASSERT_GE (rows.size(), 5) << text.out;
    EXPECT_TRUE (rows[1].contains ("-16.5 LUFS") && ! rows[1].endsWith (" ")) << text.out;
    EXPECT_TRUE (rows[2].contains (" dB ") && ! rows[2].contains ("clips")) << rows[2];
    EXPECT_TRUE (rows[3].contains (" dB, clips")) << rows[3];
    EXPECT_TRUE (run ("measure quiet.wav --target -14").out.contains ("Gain to -14.0 LUFS"));
    const auto raised = run ("measure peaky.wav --target -14").out;
    EXPECT_TRUE (raised.contains ("True peak after gain  +") && raised.contains (" dBTP, above 0 dBTP: it would clip")) << "signed as the gain is: " << raised;
    expectBadInput ("measure quiet.wav --target 3", "--target");
}

TEST_F (CliTest, RefusesABatchItCannotWriteAsAskedAndReportsAFailedSeries)
{
    writeWav ("a.wav", sine (1000.0, -20.0, 1.0));
    writeWav ("b.wav", sine (500.0, -20.0, 1.0));
    ASSERT_TRUE (dir.getChildFile ("other").createDirectory());
    ASSERT_TRUE (dir.getChildFile ("linked").createDirectory());
    ASSERT_EQ (::symlink ("../a.wav", dir.getChildFile ("linked/a.csv").getFullPathName().toRawUTF8()), 0);
    writeWav ("other/a.wav", sine (500.0, -20.0, 1.0));
    // Case: arguments, words of the one-line message
    const std::pair<const char*, const char*> cases[] = {
        { "measure a.wav b.wav --series one.csv", "give a folder" },
        { "measure a.wav b.wav --series -", "give a folder" },
        { "measure a.wav other/a.wav --series other", "would both write their series to \"other/a.csv\"" },
        { "measure a.wav b.wav --series linked", "\"linked/a.csv\": it is the same file as the input \"a.wav\"" },
        { "measure - b.wav -", "only once" },
        { "measure a.wav b.wav --jobs 0", "--jobs" },
    };
    for (const auto& [arguments, words] : cases)
        expectBadInput (arguments, words);
    EXPECT_FALSE (dir.getChildFile ("a.csv").exists());

    // A series that cannot be written costs that file's entry (status 1), not the others'.
    ASSERT_TRUE (dir.getChildFile ("out").createDirectory());
    ASSERT_EQ (::symlink ("/dev/full", dir.getChildFile ("out/a.csv").getFullPathName().toRawUTF8()), 0);
    const auto r = run ("measure a.wav b.wav --json --series out");
    EXPECT_EQ (r.status, 1) << r.err;
    const auto json = juce::JSON::parse (r.out);
    EXPECT_TRUE ((*json["files"].getArray())[0]["error"].toString().contains ("no space left on device")) << r.out;
    EXPECT_EQ ((*json["files"].getArray())[1]["integratedLufs"].toString(), measuredJson (run ("measure b.wav --json"))["integratedLufs"].toString());
    EXPECT_NEAR ((double)json["album"]["seconds"], 1.0, 1e-6) << "over the file measured";
    EXPECT_TRUE (dir.getChildFile ("out/b.csv").existsAsFile());
    juce::StringArray rows;
    rows.addLines (run ("measure a.wav b.wav --series out").out.trimEnd());
    ASSERT_GE (rows.size(), 5);
    EXPECT_TRUE (rows[2].endsWith ("  a.wav (series not written; left out)")) << "a.wav was readable: " << rows[2];
    EXPECT_TRUE (rows[4].endsWith ("  Album (1 of 2 files)")) << rows[4];
}

TEST_F (CliTest, LeavesNoTemporaryFileWhenItsReaderStopsEarly)
{
    // A batch prints each row as soon as its file is done, while the next file's series is still being written; a
    // reader that stops early (head) ends the run with SIGPIPE then. Two hours of 8 kHz silence, a sparse file, keep
    // the second series open long after the first row.
    const auto sparseWav = [this] (const char* name, int rate, int channels, double seconds)
    {
        const auto dataBytes = (std::uint32_t) (seconds * rate) * (std::uint32_t)channels * 2;
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt ((int)(36 + dataBytes));
        header.write ("WAVEfmt ", 8);
        header.writeInt (16);
        header.writeShort (1);
        header.writeShort ((short)channels);
        header.writeInt (rate);
        header.writeInt (rate * channels * 2);
        header.writeShort ((short)(channels * 2));
        header.writeShort (16);
        header.write ("data", 4);
        header.writeInt ((int)dataBytes);
        const auto file = dir.getChildFile (name);
        ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t)(header.getDataSize() + dataBytes)), 0);
    };
    sparseWav ("minute.wav", 48000, 2, 60.0);
    sparseWav ("hours.wav", 8000, 1, 7200.0);
    ASSERT_TRUE (dir.getChildFile ("series").createDirectory());
    const auto command = "cd " + dir.getFullPathName().quoted() + " && " + juce::String (VELMORA_CLI_PATH).quoted()
        + " measure minute.wav hours.wav --series series --jobs 2 2> /dev/null | head -c 1 > /dev/null";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0);
    EXPECT_EQ (dir.getChildFile ("series").findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left behind";
}

TEST_F (CliTest, KeepsTheBytesOfFileNamesThatAreNotUtf8)
{
    // A file name can be any bytes: messages and JSON show those that are not UTF-8 escaped, and a series is named
    // after the bytes themselves.
    const auto good = writeWav ("good.wav", sine (1000.0, -20.0, 1.0));
    const std::string folder = dir.getFullPathName().toStdString();
    ASSERT_EQ (::link (good.getFullPathName().toRawUTF8(), (folder + "/bad\xff\xfe.wav").c_str()), 0);
    ASSERT_TRUE (dir.getChildFile ("series").createDirectory());
    const juce::String bad ("\"$(printf 'bad\\377\\376.wav')\"");

    const auto json = run ("measure good.wav " + bad + " --json --series series");
    EXPECT_EQ (json.status, 0) << json.err;
    EXPECT_TRUE (json.out.contains ("{\"path\": \"bad\\udcff\\udcfe.wav\", \"integratedLufs\"")) << json.out;
    EXPECT_EQ (::access ((folder + "/series/bad\xff\xfe.csv").c_str(), F_OK), 0) << "the series named after the file";
    EXPECT_TRUE (run ("measure good.wav " + bad).out.contains ("  \"bad\\xff\\xfe.wav\"\n"));
    expectBadInput ("measure \"$(printf 'no\\377.wav')\"", "cannot read \"no\\xff.wav\": no such file");
}

TEST_F (CliTest, RejectsBadInputWithOneLineAndStatusTwo)
{
    ASSERT_TRUE (dir.getChildFile ("notes.wav").replaceWithText ("not audio at all"));
    ASSERT_TRUE (dir.getChildFile ("garbage.xml").replaceWithText ("garbage"));
    ASSERT_TRUE (dir.getChildFile ("song.mid").replaceWithData ("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
    // The start of an M4A file: a file type box and a movie box whose sample description names AAC.
    const char m4a[] = "\0\0\0\x14"
                       "ftypM4A \0\0\0\0M4A "
                       "\0\0\0\x18"
                       "moovstsd\0\0\0\0\0\0\0\0mp4a";
    ASSERT_TRUE (dir.getChildFile ("song.m4a").replaceWithData (m4a, sizeof (m4a) - 1));
    writeSoundFile ("nine.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, noise (1, -20.0, 0.1, 9));
    writeSoundFile ("four.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, noise (1, -20.0, 0.1, 4));
    writeSoundFile ("five.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, noise (1, -20.0, 0.1, 5));
    writeSoundFile ("heights.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, noise (1, -20.0, 0.1, 6), testRate,
        { SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT, SF_CHANNEL_MAP_CENTER, SF_CHANNEL_MAP_LFE, SF_CHANNEL_MAP_TOP_FRONT_LEFT, SF_CHANNEL_MAP_TOP_FRONT_RIGHT });
    for (const auto& [name, mask] : { std::pair { "badmask.flac", "5.1" }, { "mask51.flac", "0x3F" } })
        writeSoundFile (name, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, noise (1, -20.0, 0.1, 4), testRate, {}, std::string ("WAVEFORMATEXTENSIBLE_CHANNEL_MASK=") + mask);
    writeWav ("empty.wav", silence (0.0));
    writeSoundFile ("low.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, sine (440.0, -20.0, 1.0, 1, 4000.0), 4000.0);

    // Case: arguments, words the message must contain
    const std::pair<juce::String, juce::String> cases[] = {
        { "measure missing.wav", "cannot read \"missing.wav\": no such file" },
        { "measure .", "\".\": it is a folder" },
        { "measure notes.wav", "\"notes.wav\": it holds text" },
        { "measure song.mid", "a MIDI file" },
        { "measure song.m4a", "\"song.m4a\": AAC in MP4 is not supported: convert it" },
        { "measure nine.wav", "9 channels; at most 8 (7.1)" },
        { "measure four.wav", "4 channels and no channel map" },
        { "measure heights.wav", "its channels are L, R, C, LFE, top front left, top front right; top front left, top front right cannot be placed" },
        { "measure badmask.flac", "its WAVEFORMATEXTENSIBLE_CHANNEL_MASK tag \"5.1\" is not a channel mask" },
        { "measure mask51.flac", "tag \"0x3F\" names 6 channels; the file has 4" },
        { "snapshot five.wav --out x.png", "5 channels; the plug-in's window shows mono and stereo" },
        { "measure empty.wav", "no audio" },
        { "measure low.wav", "4000 Hz is below 8000 Hz" },
        { "measure --loud", "--loud" },
        { "measure --block 0", "--block" },
        { "measure --block many", "--block" },
        { "measure --series", "--series" },
        { "measure --jobs 2.5", "--jobs" },
        { "snapshot --out x.bmp", ".png" },
        { "snapshot --seconds 1", "--out" },
        { "snapshot --out x.png --state garbage.xml", "\"garbage.xml\" as the state: not XML" },
        { "snapshot --out x.png --pointer 10", "--pointer: takes X,Y" },
        { "snapshot --out x.png --pointer -1,5", "--pointer: takes X,Y" },
        { "snapshot --out x.png --pointer 1280,10", "--pointer 1280,10 lies outside the 1280x260 window" },
        { "snapshot --out x.png --size 420x130 --pointer 500,10", "--pointer 500,10 lies outside the 420x130 window" },
        { "gallery -", "folder" },
        { "frobnicate", "unknown command \"frobnicate\"; velmora-cli takes measure, state, gallery, snapshot" },
        { "--json", "velmora-cli takes a command" },
    };
    for (const auto& [arguments, words] : cases)
        expectBadInput (arguments, words);
}

TEST_F (CliTest, PrintsHelpForTheToolAndEveryCommandAndTheVersion)
{
    // Case: arguments, text the output must contain
    const std::pair<const char*, const char*> cases[] = {
        { "--help", "measure" },
        { "-h", "snapshot" },
        { "measure --help", "--series" },
        { "state --help", "sanitise" },
        { "state show --help", "CHUNK_FILE" },
        { "gallery --help", "OUT_DIR" },
        { "snapshot -h", "--scale" },
        { "--version", "velmora-cli 1." },
    };
    for (const auto& [arguments, text] : cases)
    {
        SCOPED_TRACE (arguments);
        const auto r = run (arguments);
        EXPECT_EQ (r.status, 0);
        EXPECT_TRUE (r.out.contains (text)) << r.out;
        EXPECT_TRUE (r.err.isEmpty()) << r.err;
    }
    EXPECT_FALSE (dir.getChildFile ("--help").exists()) << "help is not a folder for the gallery";
}

TEST_F (CliTest, ClearsTheProgressBarBeforeTheResults)
{
    writeWav ("minute.wav", silence (61.0, 1));
    writeWav ("short.wav", silence (2.0, 1));

    // Case: the files, files measured at once, where the results start, what the terminal shows before them on its line
    struct Case
    {
        std::vector<const char*> files;
        const char* jobs;
        const char* results;
        const char* indent;
    };
    const Case cases[] = {
        { { "minute.wav" }, "1", "{\"integratedLufs\"", "" },
        { { "short.wav", "minute.wav", "short.wav" }, "3", "{\"path\"", "  " }, // one bar for the batch, whatever its files' lengths
        // Eight workers opening files (each silencing descriptor 2 while it does) as the bar starts: it still shows.
        { std::vector<const char*> (8, "short.wav"), "8", "{\"path\"", "  " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.size());
        // On a terminal, stdout and stderr share one screen: run the tool on a pseudo-terminal and read it all.
        const auto folder = dir.getFullPathName().toStdString();
        std::vector<const char*> arguments { VELMORA_CLI_PATH, "measure" };
        arguments.insert (arguments.end(), c.files.begin(), c.files.end());
        arguments.insert (arguments.end(), { "--jobs", c.jobs, "--json" });
        arguments.push_back (nullptr);
        int terminal = -1;
        const auto child = ::forkpty (&terminal, nullptr, nullptr, nullptr);
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            if (::chdir (folder.c_str()) != 0)
                ::_exit (126);
            ::execv (VELMORA_CLI_PATH, const_cast<char* const*> (arguments.data()));
            ::_exit (127);
        }
        std::string screen;
        char chunk[4096];
        for (ssize_t n; (n = ::read (terminal, chunk, sizeof (chunk))) > 0;)
            screen.append (chunk, (size_t)n);
        ::close (terminal);
        int status = 0;
        ::waitpid (child, &status, 0);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << screen;

        const auto results = screen.find (c.results);
        ASSERT_NE (results, std::string::npos) << screen;
        ASSERT_NE (screen.find ("%"), std::string::npos) << "the bar was shown: " << screen;
        // One bar over everything measured: it never starts again for the next file.
        auto shown = -1;
        for (auto at = screen.find ("] "); at != std::string::npos; at = screen.find ("] ", at + 2))
        {
            const auto percent = std::atoi (screen.c_str() + at + 2);
            EXPECT_GE (percent, shown) << screen;
            shown = percent;
        }
        // What the terminal still shows on the results' line: from the last carriage return, less an erase to the end.
        const auto lineStart = screen.find_last_of ("\r\n", results);
        auto leftOnLine = screen.substr (lineStart + 1, results - lineStart - 1);
        if (leftOnLine.rfind ("\033[K", 0) == 0)
            leftOnLine.erase (0, 3);
        EXPECT_EQ (leftOnLine, c.indent) << screen;
    }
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
    EXPECT_EQ (out.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left behind";
    EXPECT_EQ (run ("gallery").status, 2);
}

TEST_F (CliTest, SnapshotWritesThePictureFormatItsNameAsksFor)
{
    // Case: --out, what the file must start with
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "window.png", juce::MemoryBlock ("\x89PNG", 4) },
        { "window.JPG", juce::MemoryBlock ("\xff\xd8\xff", 3) },
    };
    for (const auto& [name, magic] : cases)
    {
        SCOPED_TRACE (name);
        const auto r = run ("snapshot --seconds 0.1 --out " + juce::String (name));
        ASSERT_EQ (r.status, 0) << r.err;
        juce::MemoryBlock picture;
        ASSERT_TRUE (dir.getChildFile (name).loadFileAsData (picture));
        EXPECT_EQ (picture.getSize() > magic.getSize() ? juce::MemoryBlock (picture.getData(), magic.getSize()) : picture, magic);
        EXPECT_TRUE (juce::ImageFileFormat::loadFrom (dir.getChildFile (name)).isValid());
    }
    const auto piped = run ("snapshot --seconds 0.1 --out -");
    ASSERT_EQ (piped.status, 0) << piped.err;
    EXPECT_TRUE (piped.out.isNotEmpty());
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (dir.getChildFile ("stdout.txt")).isValid()) << "a PNG on standard output";
}

TEST_F (CliTest, SnapshotWithAPointerShowsTheReadOutThereAndNothingElseChanges)
{
    // The default window with the pointer resting over its spectrum: the picture differs from the one without only
    // inside that panel, where its read-out is drawn. Also at no time at all: the window before any audio.
    Processor processor;
    Editor editor (processor);
    const Panel* spectrum = nullptr;
    for (const auto& panel : editor.getPanels())
        if (panel->getBounds().contains (900, 150))
            spectrum = panel.get();
    ASSERT_NE (spectrum, nullptr);
    ASSERT_EQ (spectrum->getType(), PanelType::spectrum);

    for (const juce::String seconds : { "1", "0" })
    {
        SCOPED_TRACE ("--seconds " + seconds);
        ASSERT_EQ (run ("snapshot --seconds " + seconds + " --out plain.png").status, 0);
        const auto r = run ("snapshot --seconds " + seconds + " --pointer 900,150 --out pointer.png");
        ASSERT_EQ (r.status, 0) << r.err;
        EXPECT_TRUE (r.err.isEmpty()) << r.err;
        const auto plain = juce::ImageFileFormat::loadFrom (dir.getChildFile ("plain.png"));
        const auto pointed = juce::ImageFileFormat::loadFrom (dir.getChildFile ("pointer.png"));
        ASSERT_TRUE (plain.isValid() && pointed.isValid());

        int inside = 0, outside = 0;
        for (int y = 0; y < plain.getHeight(); ++y)
            for (int x = 0; x < plain.getWidth(); ++x)
                if (plain.getPixelAt (x, y) != pointed.getPixelAt (x, y))
                    (spectrum->getBounds().contains (x, y) ? inside : outside) += 1;
        EXPECT_GT (inside, 200) << "the read-out is drawn";
        EXPECT_EQ (outside, 0);
    }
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
