#include "CommandLine.h"
#include "OutputFile.h"
#include "Programme.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

namespace velmora::cli
{
namespace
{
    constexpr double progressMinSeconds = 60.0; // shorter files finish before a bar would help
    constexpr int progressWidth = 40;

    struct Readings
    {
        double integratedLufs, loudnessRangeLu, truePeakDbtp, momentaryMaxLufs, shortTermMaxLufs, momentaryLufs, shortTermLufs;
    };

    double gainToDbOrNone (float gain)
    {
        return gain > 0.0f ? 20.0 * std::log10 ((double)gain) : -std::numeric_limits<double>::infinity();
    }

    juce::String jsonNumber (double value)
    {
        return std::isfinite (value) ? juce::String (value, 3) : juce::String ("null");
    }

    juce::String csvNumber (double value)
    {
        return std::isfinite (value) ? juce::String (value, 3) : juce::String();
    }

    juce::String readout (double value, const char* unit)
    {
        return (std::isfinite (value) ? juce::String (value, 1) : juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"))) + " " + unit;
    }

    class ProgressBar
    {
    public:
        ProgressBar (juce::int64 total, double seconds)
            : totalSamples (total)
            , enabled (isatty (STDERR_FILENO) != 0 && seconds >= progressMinSeconds)
        {
        }

        ~ProgressBar() { clear(); }

        /** Removes the bar, so that what is printed next starts on a clean line. */
        void clear()
        {
            if (enabled && lastShown >= 0)
                printErr ("\r\033[K");
            lastShown = -1;
        }

        void update (juce::int64 done)
        {
            if (! enabled || totalSamples <= 0)
                return;
            done = juce::jmin (done, totalSamples); // a header may announce less than the file holds
            const auto filled = (int)(progressWidth * done / totalSamples);
            if (filled == lastShown)
                return;
            lastShown = filled;
            printErr ("\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", progressWidth - filled) + "] "
                + juce::String ((int)(100 * done / totalSamples)).paddedLeft (' ', 3) + "%");
        }

    private:
        juce::int64 totalSamples;
        bool enabled;
        int lastShown = -1;
    };
} // namespace

int runMeasure (const MeasureOptions& options)
{
    // The readings and the series: nothing may be written over the audio being measured.
    juce::StringArray inputs, outputs { "-" };
    if (! options.file.empty())
        inputs.add (juce::String::fromUTF8 (options.file.c_str()));
    if (! options.seriesPath.empty())
        outputs.add (juce::String::fromUTF8 (options.seriesPath.c_str()));
    if (const auto refusal = findOutputThatIsAnInput (inputs, outputs); refusal.isNotEmpty())
        return fail (refusal);

    juce::String error;
    const auto programme = Programme::open (juce::String::fromUTF8 (options.file.c_str()), error);
    if (programme == nullptr)
        return fail (error);

    // Opened before the measurement, so that an unwritable path fails at once rather than after a long file.
    std::unique_ptr<OutputFile> series;
    if (! options.seriesPath.empty())
    {
        series = std::make_unique<OutputFile>();
        if (! series->open (juce::String::fromUTF8 (options.seriesPath.c_str()), error))
            return failWrite (error);
        series->write (juce::String ("time_s,momentary_lufs,short_term_lufs\n"));
    }
    // With the series on standard output, the readings go to stderr so that stdout stays one CSV table.
    const auto print = options.seriesPath == "-" ? printErr : printOut;

    auto processor = std::make_unique<Processor>();
    const auto& meter = processor->loudness;
    auto momentaryMax = -std::numeric_limits<double>::infinity();
    auto shortTermMax = -std::numeric_limits<double>::infinity();
    uint32_t historyRead = 0;
    // A series streaming to standard output would share the terminal's line with the bar.
    ProgressBar progress (options.seriesPath == "-" ? 0 : programme->expectedLength, (double)programme->expectedLength / programme->sampleRate);

    // Every 100 ms value passes through the meter's history, so reading it after each host block misses none
    // whatever the block size.
    runThroughProcessor (*processor, *programme, options.blockSize, [&] (juce::int64 done)
        {
        for (; historyRead != meter.historyWritten; ++historyRead)
        {
            const auto slot = (size_t) (historyRead % (uint32_t) LoudnessMeter::historyLength);
            const auto m = (double) meter.momentaryHistory[slot];
            const auto s = (double) meter.shortTermHistory[slot];
            momentaryMax = std::max (momentaryMax, m);
            shortTermMax = std::max (shortTermMax, s);
            if (series != nullptr)
            {
                const auto timeSeconds = (historyRead + 1.0) * meter.blockSize / meter.sampleRate;
                series->write (juce::String (timeSeconds, 1) + "," + csvNumber (m) + "," + csvNumber (s) + "\n");
            }
        }
        progress.update (done);
        // A series that can no longer be written ends the run: its error is the outcome.
        return series == nullptr || series->error().isEmpty(); });
    progress.clear();

    if (series != nullptr && ! series->commit (error))
        return failWrite (error);
    if (const auto warning = programme->lengthWarning(); warning.isNotEmpty())
        warn (warning);
    // The meters measured each such sample as silence; the file is damaged, which its user should know.
    const auto nonFinite = processor->nonFiniteSamples.load();
    if (nonFinite > 0)
        warn (quoted (programme->name) + " holds " + juce::String (nonFinite) + " sample" + (nonFinite == 1 ? "" : "s")
            + " that " + (nonFinite == 1 ? "is" : "are") + " not a number or infinite; measured as silence");

    const auto seconds = programme->secondsRead();
    const Readings r { integratedLoudness (meter), loudnessRange (meter), gainToDbOrNone (processor->truePeakMax.load()),
        momentaryMax, shortTermMax, (double)meter.momentaryLufs.load(), (double)meter.shortTermLufs.load() };

    if (options.json)
    {
        print ("{\"integratedLufs\": " + jsonNumber (r.integratedLufs)
            + ", \"loudnessRangeLu\": " + jsonNumber (r.loudnessRangeLu)
            + ", \"truePeakDbtp\": " + jsonNumber (r.truePeakDbtp)
            + ", \"momentaryMaxLufs\": " + jsonNumber (r.momentaryMaxLufs)
            + ", \"shortTermMaxLufs\": " + jsonNumber (r.shortTermMaxLufs)
            + ", \"momentaryLufs\": " + jsonNumber (r.momentaryLufs)
            + ", \"shortTermLufs\": " + jsonNumber (r.shortTermLufs)
            + ", \"sampleRate\": " + juce::String (programme->sampleRate)
            + ", \"channels\": " + juce::String (programme->numChannels)
            + ", \"seconds\": " + jsonNumber (seconds)
            + ", \"nonFiniteSamples\": " + juce::String (nonFinite) + "}\n");
        return 0;
    }

    print (programme->name + " (" + juce::String (programme->sampleRate) + " Hz, "
        + (programme->numChannels == 1 ? "mono" : "stereo") + ", " + juce::String (seconds, 1) + " s)\n"
        + "  Integrated loudness   " + readout (r.integratedLufs, "LUFS") + "\n"
        + "  Loudness range        " + readout (r.loudnessRangeLu, "LU") + "\n"
        + "  True peak max         " + readout (r.truePeakDbtp, "dBTP") + "\n"
        + "  Momentary max         " + readout (r.momentaryMaxLufs, "LUFS") + "\n"
        + "  Short-term max        " + readout (r.shortTermMaxLufs, "LUFS") + "\n"
        + "  Momentary (end)       " + readout (r.momentaryLufs, "LUFS") + "\n"
        + "  Short-term (end)      " + readout (r.shortTermLufs, "LUFS") + "\n");
    return 0;
}
} // namespace velmora::cli
