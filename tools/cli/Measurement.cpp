#include "Measurement.h"

#include "ProgrammeMeters.h"

#include <algorithm>
#include <cmath>

namespace velmora::cli
{
namespace
{
    constexpr double noValue = Measurement::noValue;
    constexpr double momentarySeconds = 0.4; // BS.1770
    constexpr double shortTermSeconds = 3.0; // EBU Tech 3341

    double gainToDbOrNone (float gain)
    {
        return gain > 0.0f ? 20.0 * std::log10 ((double)gain) : noValue;
    }

    bool holdsAnyBlock (const LoudnessHistogram& histogram)
    {
        return std::any_of (histogram.counts.begin(), histogram.counts.end(), [] (int32_t count)
            { return count > 0; });
    }

    double rangeOrNone (const LoudnessHistogram& shortTerm)
    {
        return holdsAnyBlock (shortTerm) ? loudnessRange (shortTerm) : noValue;
    }
} // namespace

Measurement measureProgramme (Programme& programme, int blockSize, const SeriesCallback& onPoint, const ProgressCallback& onProgress)
{
    const auto meters = ProgrammeMeters::forProgramme (programme);
    const auto& meter = meters->loudness();
    uint32_t historyRead = 0;

    // Every 100 ms value passes through the meter's history, so reading it after each host block misses none
    // whatever the block size.
    meters->run (programme, blockSize, [&] (juce::int64 done)
        {
            auto carryOn = true;
            for (; historyRead != meter.historyWritten; ++historyRead)
            {
                const auto slot = (size_t) (historyRead % (uint32_t) LoudnessMeter::historyLength);
                const SeriesPoint point { (historyRead + 1.0) * meter.blockSize / meter.sampleRate, (double) meter.momentaryHistory[slot],
                    (double) meter.shortTermHistory[slot], (double) meter.momentaryMaxHistory[slot], (double) meter.shortTermMaxHistory[slot] };
                if (onPoint && carryOn)
                    carryOn = onPoint (point);
            }
            if (onProgress)
                onProgress (done);
            return carryOn; });

    Measurement m;
    m.momentaryHistogram = meter.momentaryHistogram;
    m.shortTermHistogram = meter.shortTermHistogram;
    m.integratedLufs = integratedLoudness (m.momentaryHistogram);
    m.loudnessRangeLu = rangeOrNone (m.shortTermHistogram);
    m.truePeakDbtp = gainToDbOrNone (meters->truePeakMax());
    m.momentaryMaxLufs = (double)meter.momentaryMaxLufs.load();
    m.shortTermMaxLufs = (double)meter.shortTermMaxLufs.load();
    m.momentaryLufs = (double)meter.momentaryLufs.load();
    m.shortTermLufs = (double)meter.shortTermLufs.load();
    m.sampleRate = programme.sampleRate;
    m.numChannels = programme.numChannels;
    m.layout = programme.layout;
    m.seconds = programme.secondsRead();
    m.nonFiniteSamples = meters->nonFiniteSamples();
    return m;
}

Measurement measureAsAlbum (const std::vector<const Measurement*>& parts)
{
    Measurement album;
    for (const auto* part : parts)
    {
        for (size_t k = 0; k < (size_t)LoudnessHistogram::numBins; ++k)
        {
            album.momentaryHistogram.counts[k] += part->momentaryHistogram.counts[k];
            album.momentaryHistogram.powerSums[k] += part->momentaryHistogram.powerSums[k];
            album.shortTermHistogram.counts[k] += part->shortTermHistogram.counts[k];
            album.shortTermHistogram.powerSums[k] += part->shortTermHistogram.powerSums[k];
        }
        album.truePeakDbtp = std::max (album.truePeakDbtp, part->truePeakDbtp);
        album.momentaryMaxLufs = std::max (album.momentaryMaxLufs, part->momentaryMaxLufs);
        album.shortTermMaxLufs = std::max (album.shortTermMaxLufs, part->shortTermMaxLufs);
        album.seconds += part->seconds;
        album.nonFiniteSamples += part->nonFiniteSamples;
    }
    album.integratedLufs = integratedLoudness (album.momentaryHistogram);
    album.loudnessRangeLu = rangeOrNone (album.shortTermHistogram);
    return album;
}

namespace
{
    const juce::String silent ("silent (nothing above -70 LUFS)");
}

juce::String whyReadingsHaveNoValue (const Measurement& m)
{
    if (! std::isfinite (m.integratedLufs))
        return m.seconds < momentarySeconds ? juce::String ("shorter than 400 ms") : silent;
    if (! std::isfinite (m.loudnessRangeLu))
        return m.seconds < shortTermSeconds ? juce::String ("shorter than 3 s") : silent;
    return {};
}

juce::String whyAlbumReadingsHaveNoValue (const std::vector<const Measurement*>& parts, const Measurement& album)
{
    if (parts.empty())
        return "no file could be measured";
    // A reading has no value when no file has one: each file too short for it, or silent.
    const auto why = [&] (double seconds, const juce::String& length) -> juce::String
    {
        const auto longEnough = std::count_if (parts.begin(), parts.end(), [&] (const Measurement* part)
            { return part->seconds >= seconds; });
        if (longEnough == 0)
            return "no file lasts " + length;
        return longEnough == (long)parts.size() ? silent : "every file is shorter than " + length + " or silent";
    };
    if (! std::isfinite (album.integratedLufs))
        return why (momentarySeconds, "400 ms");
    if (! std::isfinite (album.loudnessRangeLu))
        return why (shortTermSeconds, "3 s");
    return {};
}
} // namespace velmora::cli
