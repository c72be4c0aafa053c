#include "CommandLine.h"
#include "Programme.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <unistd.h>

namespace velmora::cli
{
namespace
{
    constexpr int defaultBlockSize = 512;
    constexpr int maxBlockSize = 65536;
    constexpr double progressMinSeconds = 60.0; // shorter files finish before a bar would help
    constexpr int progressWidth = 40;

    struct MeasureOptions
    {
        juce::String file;
        bool json = false;
        juce::String seriesPath;
        int blockSize = defaultBlockSize;
    };

    struct Readings
    {
        double integratedLufs, loudnessRangeLu, truePeakDbtp, momentaryMaxLufs, shortTermMaxLufs, momentaryLufs, shortTermLufs;
    };

    std::optional<MeasureOptions> parseOptions (const juce::StringArray& args, juce::String& error)
    {
        MeasureOptions options;
        for (int i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (arg == "--json")
                options.json = true;
            else if (arg == "--series" || arg == "--block")
            {
                juce::String value;
                if (! takeOptionValue (args, i, value, error))
                    return std::nullopt;
                if (arg == "--series")
                    options.seriesPath = value;
                else if (! parseInt (value, 1, maxBlockSize, options.blockSize))
                {
                    error = "--block takes a whole number of samples from 1 to " + juce::String (maxBlockSize) + ", not \"" + value + "\"";
                    return std::nullopt;
                }
            }
            else if (! takeFileArgument (arg, options.file, error))
                return std::nullopt;
        }
        return options;
    }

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

        ~ProgressBar()
        {
            if (enabled && lastShown >= 0)
                std::fputs ("\r\033[K", stderr);
        }

        void update (juce::int64 done)
        {
            if (! enabled || totalSamples <= 0)
                return;
            const auto filled = (int)(progressWidth * done / totalSamples);
            if (filled == lastShown)
                return;
            lastShown = filled;
            std::fprintf (stderr, "\r[%s%s] %3d%%", juce::String::repeatedString ("#", filled).toRawUTF8(),
                juce::String::repeatedString (".", progressWidth - filled).toRawUTF8(), (int)(100 * done / totalSamples));
            std::fflush (stderr);
        }

    private:
        juce::int64 totalSamples;
        bool enabled;
        int lastShown = -1;
    };
} // namespace

int runMeasure (const juce::StringArray& args)
{
    juce::String error;
    const auto options = parseOptions (args, error);
    if (! options)
        return fail (error);

    const auto programme = Programme::open (options->file, error);
    if (programme == nullptr)
        return fail (error);

    std::unique_ptr<juce::FileOutputStream> series;
    if (options->seriesPath.isNotEmpty())
    {
        const auto seriesFile = juce::File::getCurrentWorkingDirectory().getChildFile (options->seriesPath);
        if (seriesFile.isDirectory())
            return fail ("cannot write the series to " + seriesFile.getFullPathName() + ": it is a folder");
        seriesFile.deleteFile();
        series = std::make_unique<juce::FileOutputStream> (seriesFile);
        if (! series->openedOk())
            return fail ("cannot write the series to " + seriesFile.getFullPathName());
        series->writeText ("time_s,momentary_lufs,short_term_lufs\n", false, false, "\n");
    }

    auto processor = std::make_unique<Processor>();
    const auto& meter = processor->loudness;
    const auto seconds = (double)programme->lengthInSamples / programme->sampleRate;
    auto momentaryMax = -std::numeric_limits<double>::infinity();
    auto shortTermMax = -std::numeric_limits<double>::infinity();
    uint32_t historyRead = 0;
    ProgressBar progress (programme->lengthInSamples, seconds);

    // Every 100 ms value passes through the meter's history, so reading it after each host block misses none
    // whatever the block size.
    runThroughProcessor (*processor, *programme, options->blockSize, [&] (juce::int64 done)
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
                series->writeText (juce::String (timeSeconds, 1) + "," + csvNumber (m) + "," + csvNumber (s) + "\n", false, false, "\n");
            }
        }
        progress.update (done);
        return true; });

    if (series != nullptr)
    {
        series->flush();
        if (series->getStatus().failed())
            return fail ("cannot write the series: " + series->getStatus().getErrorMessage());
    }

    const Readings r { integratedLoudness (meter), loudnessRange (meter), gainToDbOrNone (processor->truePeakMax.load()),
        momentaryMax, shortTermMax, (double)meter.momentaryLufs.load(), (double)meter.shortTermLufs.load() };

    if (options->json)
    {
        printOut ("{\"integratedLufs\": " + jsonNumber (r.integratedLufs)
            + ", \"loudnessRangeLu\": " + jsonNumber (r.loudnessRangeLu)
            + ", \"truePeakDbtp\": " + jsonNumber (r.truePeakDbtp)
            + ", \"momentaryMaxLufs\": " + jsonNumber (r.momentaryMaxLufs)
            + ", \"shortTermMaxLufs\": " + jsonNumber (r.shortTermMaxLufs)
            + ", \"momentaryLufs\": " + jsonNumber (r.momentaryLufs)
            + ", \"shortTermLufs\": " + jsonNumber (r.shortTermLufs)
            + ", \"sampleRate\": " + juce::String (programme->sampleRate)
            + ", \"channels\": " + juce::String (programme->numChannels)
            + ", \"seconds\": " + jsonNumber (seconds) + "}\n");
        return 0;
    }

    printOut (programme->name + " (" + juce::String (programme->sampleRate) + " Hz, "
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
