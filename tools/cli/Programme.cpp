#include "Programme.h"

#include "DemoProgramme.h"

namespace velmora::cli
{
namespace
{
    constexpr double maxSampleRate = 768000.0;

    class FileProgramme : public Programme
    {
    public:
        explicit FileProgramme (std::unique_ptr<juce::AudioFormatReader> r)
            : reader (std::move (r))
        {
        }

        double sampleRateOfReader() const { return reader->sampleRate; }
        int channelsOfReader() const { return (int)reader->numChannels; }
        juce::int64 lengthOfReader() const { return reader->lengthInSamples; }

        int read (juce::AudioBuffer<float>& dest, int numSamples) override
        {
            const auto n = (int)juce::jmin ((juce::int64)numSamples, lengthInSamples - position);
            if (n <= 0)
                return 0;
            reader->read (&dest, 0, n, position, true, numChannels > 1);
            position += n;
            return n;
        }

    private:
        std::unique_ptr<juce::AudioFormatReader> reader;
        juce::int64 position = 0;
    };

    class BufferProgramme : public Programme
    {
    public:
        explicit BufferProgramme (juce::AudioBuffer<float> b)
            : buffer (std::move (b))
        {
        }

        int read (juce::AudioBuffer<float>& dest, int numSamples) override
        {
            const auto n = juce::jmin (numSamples, buffer.getNumSamples() - position);
            if (n <= 0)
                return 0;
            for (int ch = 0; ch < numChannels; ++ch)
                dest.copyFrom (ch, 0, buffer, ch, position, n);
            position += n;
            return n;
        }

    private:
        juce::AudioBuffer<float> buffer;
        int position = 0;
    };
} // namespace

std::unique_ptr<Programme> Programme::openFile (const juce::File& file, juce::String& error)
{
    const auto path = file.getFullPathName();
    if (file.isDirectory())
    {
        error = path + " is a folder, not an audio file";
        return nullptr;
    }
    if (! file.existsAsFile())
    {
        error = "cannot open " + path + ": no such file";
        return nullptr;
    }
    auto stream = file.createInputStream();
    if (stream == nullptr || ! stream->openedOk())
    {
        error = "cannot read " + path;
        return nullptr;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    formats.registerFormat (new juce::FlacAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        error = "cannot decode " + path + ": not a WAV, AIFF or FLAC file";
        return nullptr;
    }
    if (reader->numChannels > 2)
    {
        error = path + " has " + juce::String (reader->numChannels) + " channels; only mono and stereo can be measured";
        return nullptr;
    }
    if (reader->numChannels < 1 || reader->lengthInSamples <= 0)
    {
        error = path + " holds no audio";
        return nullptr;
    }
    if (! (reader->sampleRate > 0.0 && reader->sampleRate <= maxSampleRate))
    {
        error = path + " has an unusable sample rate";
        return nullptr;
    }

    auto programme = std::make_unique<FileProgramme> (std::move (reader));
    programme->name = file.getFileName();
    programme->sampleRate = programme->sampleRateOfReader();
    programme->numChannels = programme->channelsOfReader();
    programme->lengthInSamples = programme->lengthOfReader();
    return programme;
}

std::unique_ptr<Programme> Programme::open (const juce::String& path, juce::String& error)
{
    return path.isEmpty() ? demo() : openFile (juce::File::getCurrentWorkingDirectory().getChildFile (path), error);
}

std::unique_ptr<Programme> Programme::demo()
{
    auto programme = std::make_unique<BufferProgramme> (makeDemoProgramme());
    programme->name = "demo programme";
    programme->sampleRate = 48000.0;
    programme->numChannels = 2;
    programme->lengthInSamples = (juce::int64)std::lround (demoSeconds * 48000.0);
    return programme;
}

void runThroughProcessor (Processor& processor, Programme& programme, int blockSize,
    const std::function<bool (juce::int64)>& afterBlock)
{
    const auto set = programme.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    processor.setRateAndBufferSizeDetails (programme.sampleRate, blockSize);
    processor.prepareToPlay (programme.sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (programme.numChannels, blockSize);
    juce::MidiBuffer midi;
    juce::int64 done = 0;
    for (;;)
    {
        const auto n = programme.read (buffer, blockSize);
        if (n <= 0)
            break;
        // A short last block is passed as a short block, as hosts do.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), programme.numChannels, n);
        processor.processBlock (block, midi);
        done += n;
        if (afterBlock && ! afterBlock (done))
            break;
    }
}
} // namespace velmora::cli
