#include "standalone/FilePlayer.h"

namespace velmora::app
{
namespace
{
    constexpr int chunkSamples = 4096;
    constexpr int idleWaitMs = 5; // a full ring drains by at least a device block in this time
} // namespace

FilePlayer::FilePlayer (std::unique_ptr<Programme> fileReader)
    : juce::Thread ("Velmora file reader")
    , reader (std::move (fileReader))
    , sampleRate (reader->sampleRate)
    , numChannels (reader->numChannels)
    , expectedLength (reader->expectedLength)
    , ring (reader->numChannels, ringCapacity)
    , chunk (reader->numChannels, chunkSamples)
{
    ring.clear();
    startThread();
}

FilePlayer::~FilePlayer()
{
    stopThread (5000);
}

void FilePlayer::seek (juce::int64 sample)
{
    const juce::ScopedLock lock (readerLock);
    fifo.reset();
    heldForAnalysis = false;
    readToTheEnd.store (! reader->seek (sample));
    notify();
}

void FilePlayer::holdForAnalysis()
{
    const juce::ScopedLock lock (readerLock);
    heldForAnalysis = true;
    fifo.reset();
    readToTheEnd.store (false);
    reader->seek (0);
}

int FilePlayer::readForAnalysis (juce::AudioBuffer<float>& dest, int numSamples)
{
    const juce::ScopedLock lock (readerLock);
    return heldForAnalysis ? reader->read (dest, numSamples) : 0;
}

juce::StringArray FilePlayer::describeWarnings (juce::uint64 nonFiniteSamples)
{
    const juce::ScopedLock lock (readerLock);
    return describeMeasurementWarnings (*reader, nonFiniteSamples);
}

void FilePlayer::run()
{
    while (! threadShouldExit())
    {
        auto readSome = false;
        {
            const juce::ScopedLock lock (readerLock);
            if (! heldForAnalysis && ! readToTheEnd.load() && fifo.getFreeSpace() >= chunkSamples)
            {
                const auto n = reader->read (chunk, chunkSamples);
                if (n <= 0)
                    readToTheEnd.store (true);
                int start1, size1, start2, size2;
                fifo.prepareToWrite (juce::jmax (0, n), start1, size1, start2, size2);
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    ring.copyFrom (ch, start1, chunk, ch, 0, size1);
                    ring.copyFrom (ch, start2, chunk, ch, size1, size2);
                }
                fifo.finishedWrite (size1 + size2);
                readSome = n > 0;
            }
        }
        if (! readSome)
            wait (idleWaitMs);
    }
}
} // namespace velmora::app
