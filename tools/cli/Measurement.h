#pragma once

#include "audiofile/Programme.h"

#include "dsp/LoudnessMeter.h"

#include <functional>
#include <limits>
#include <vector>

namespace velmora::cli
{
/** One 100 ms point of a measurement: the end of its block in seconds, the momentary and short-term loudness in
    LUFS after it, and their maxima so far (-inf for no value). */
struct SeriesPoint
{
    double timeSeconds;
    double momentaryLufs;
    double shortTermLufs;
    double momentaryMaxLufs;
    double shortTermMaxLufs;
};

/** What measuring a programme through the plug-in's processor (or for surround its meters, see ProgrammeMeters)
    gives. Negative infinity stands for no value in
    every reading. */
struct Measurement
{
    static constexpr double noValue = -std::numeric_limits<double>::infinity();

    double integratedLufs = noValue;
    /** No value when no short-term loudness rose above the absolute gate (shorter than 3 s, or silent). */
    double loudnessRangeLu = noValue;
    double truePeakDbtp = noValue;
    double momentaryMaxLufs = noValue;
    double shortTermMaxLufs = noValue;
    /** The last momentary and short-term loudness. */
    double momentaryLufs = noValue;
    double shortTermLufs = noValue;
    double sampleRate = 0.0;
    int numChannels = 0;
    /** Where the channels of a file of 3 to 8 channels play; empty speakers for mono and stereo. */
    ChannelLayout layout;
    double seconds = 0.0;
    /** Samples that were not a number or infinite; the meters measured them as silence. */
    juce::uint64 nonFiniteSamples = 0;
    /** The meter's gating histograms, kept so that several measurements can be gated as one programme. */
    LoudnessHistogram momentaryHistogram, shortTermHistogram;
};

/** Called with every 100 ms point in order; returning false stops the measurement early. */
using SeriesCallback = std::function<bool (const SeriesPoint&)>;
/** Called after every host block with the samples measured so far. */
using ProgressCallback = std::function<void (juce::int64 samplesDone)>;

/** Measures a whole programme through fresh meters (ProgrammeMeters: mono and stereo through the processor as a
    host would run it), in blocks of blockSize samples. Either callback may be empty. */
Measurement measureProgramme (Programme& programme, int blockSize, const SeriesCallback& onPoint, const ProgressCallback& onProgress);

/** Several measurements as one programme, as EBU R128 and ReplayGain 2.0 define an album: integrated loudness and
    loudness range over all their gating blocks pooled (their histograms summed, so no block spans two of them),
    the largest true peak and maxima, the total length. The last momentary and short-term values, the sample rate
    and the channels have no value (0 for the counts). */
Measurement measureAsAlbum (const std::vector<const Measurement*>& parts);

/** Why some readings of a measurement have no value, worded for a note below them: "shorter than 400 ms",
    "shorter than 3 s" or "silent (nothing above -70 LUFS)"; an empty string when every loudness reading has one. */
juce::String whyReadingsHaveNoValue (const Measurement& measurement);

/** The same for an album, measureAsAlbum (parts): its blocks never span two files, so what counts is each file's
    length, not the total: "no file lasts 400 ms", "no file lasts 3 s", "silent (nothing above -70 LUFS)", "every
    file is shorter than 3 s or silent" (or 400 ms), or "no file could be measured" without parts. */
juce::String whyAlbumReadingsHaveNoValue (const std::vector<const Measurement*>& parts, const Measurement& album);
} // namespace velmora::cli
