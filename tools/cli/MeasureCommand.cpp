#include "CommandLine.h"
#include "Measurement.h"
#include "audiofile/OutputFile.h"
#include "audiofile/Programme.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <sched.h>
#include <sys/stat.h>
#include <thread>

namespace velmora::cli
{
namespace
{
    constexpr double progressMinSeconds = 60.0; // a shorter file alone finishes before a bar would help
    constexpr int progressWidth = 40;
    constexpr int progressRefreshMs = 100;
    constexpr const char* seriesHeader = "time_s,momentary_lufs,short_term_lufs,momentary_max_lufs,short_term_max_lufs\n";
    constexpr const char* standardInputSeriesName = "stdin.csv";
    constexpr const char* demoSeriesName = "demo-programme.csv";

    juce::String jsonNumber (double value)
    {
        return std::isfinite (value) ? juce::String (value, 3) : juce::String ("null");
    }

    juce::String csvNumber (double value)
    {
        return std::isfinite (value) ? juce::String (value, 3) : juce::String();
    }

    const juce::String noValueMark (juce::CharPointer_UTF8 ("\xe2\x80\x94"));

    juce::String readout (double value, const char* unit)
    {
        return (std::isfinite (value) ? juce::String (value, 1) : noValueMark) + " " + unit;
    }

    /** The gain that brings a measurement to the target, and the true peak after it; no value without a loudness. */
    struct Delivery
    {
        double gainDb, truePeakDbtp;
        bool clips() const { return truePeakDbtp > 0.0; }
    };

    Delivery deliveryAt (double targetLufs, const Measurement& m)
    {
        const auto gain = std::isfinite (m.integratedLufs) ? targetLufs - m.integratedLufs : Measurement::noValue;
        const auto peak = std::isfinite (gain) && std::isfinite (m.truePeakDbtp) ? m.truePeakDbtp + gain : Measurement::noValue;
        return { gain, peak };
    }

    juce::String signedDb (double value)
    {
        return (value > 0.0 ? "+" : "") + juce::String (value, 1);
    }

    // "1.0", "2.0", "5.1": the layout as the JSON names it.
    juce::String layoutName (const Measurement& m)
    {
        return m.numChannels <= 2 ? juce::String (m.numChannels) + ".0" : m.layout.name;
    }

    // "mono", "stereo", "5.1 (L R C LFE Ls Rs)": the layout as the text names it.
    juce::String describeLayout (const Measurement& m)
    {
        return m.numChannels == 1 ? juce::String ("mono") : m.numChannels == 2 ? juce::String ("stereo")
                                                                               : m.layout.name + " (" + m.layout.describeChannels() + ")";
    }

    /** Sample-rate-independent progress of everything measured, drawn on stderr when it is a terminal. */
    class ProgressBar
    {
    public:
        explicit ProgressBar (bool shouldShow)
            : enabled (shouldShow && messagesGoToATerminal())
        {
        }

        ~ProgressBar() { clear(); }

        /** Removes the bar, so that what is printed next starts on a clean line; the next update draws it again. */
        void clear()
        {
            if (enabled && lastShown >= 0)
                printErr ("\r\033[K");
            lastShown = -1;
        }

        void update (double fraction)
        {
            if (! enabled)
                return;
            fraction = juce::jlimit (0.0, 1.0, fraction);
            const auto filled = (int)(progressWidth * fraction);
            if (filled == lastShown)
                return;
            lastShown = filled;
            printErr ("\r[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", progressWidth - filled) + "] "
                + juce::String ((int)(100 * fraction)).paddedLeft (' ', 3) + "%");
        }

    private:
        bool enabled;
        int lastShown = -1;
    };

    /** One input and what became of it. The worker that measures it fills the results, then sets done. */
    struct Job
    {
        juce::String path; // as given; empty for the demo programme
        juce::String seriesPath; // empty for no series
        double weight = 1.0; // its share of the progress bar: its size in bytes
        std::atomic<juce::int64> samplesDone { 0 }, samplesExpected { 0 };
        std::atomic<double> expectedSeconds { 0.0 };
        std::atomic<bool> done { false };

        std::optional<Measurement> measurement;
        juce::String name, error;
        bool writeFailed = false;
        juce::StringArray warnings;

        double progress() const
        {
            if (done.load())
                return 1.0;
            const auto expected = samplesExpected.load();
            return expected > 0 ? juce::jmin (1.0, (double)samplesDone.load() / (double)expected) : 0.0;
        }
    };

    /** Measures the job's input and fills its results; afterBlock, when given, is called after every host block. */
    void measureJob (Job& job, const MeasureOptions& options, const std::function<void()>& afterBlock = {})
    {
        const auto programme = Programme::open (job.path, job.error);
        if (programme == nullptr)
            return;
        job.name = programme->name;
        if (programme->layout.assumed)
            job.warnings.add (programme->label + " has no channel map; measured as " + programme->layout.name + ", assuming WAVE's usual order for "
                + juce::String (programme->numChannels) + " channels: " + programme->layout.describeChannels());
        job.samplesExpected = programme->expectedLength;
        job.expectedSeconds = (double)programme->expectedLength / programme->sampleRate;

        // Opened before the measurement, so that an unwritable path fails at once rather than after a long file.
        std::unique_ptr<OutputFile> series;
        if (job.seriesPath.isNotEmpty())
        {
            series = std::make_unique<OutputFile>();
            if (! series->open (job.seriesPath, job.error))
            {
                job.writeFailed = true;
                return;
            }
            series->write (juce::String (seriesHeader));
        }

        SeriesCallback onPoint;
        if (series != nullptr)
            onPoint = [&] (const SeriesPoint& point)
            {
                series->write (juce::String (point.timeSeconds, 1) + "," + csvNumber (point.momentaryLufs) + "," + csvNumber (point.shortTermLufs) + ","
                    + csvNumber (point.momentaryMaxLufs) + "," + csvNumber (point.shortTermMaxLufs) + "\n");
                // A series that can no longer be written ends the run: its error is the outcome.
                return series->error().isEmpty();
            };
        auto measured = measureProgramme (*programme, options.blockSize, onPoint, [&] (juce::int64 done)
            {
                job.samplesDone = done;
                if (afterBlock)
                    afterBlock(); });

        if (series != nullptr && ! series->commit (job.error))
        {
            job.writeFailed = true;
            return;
        }
        // The meters measured each non-finite sample as silence; the file is damaged, which its user should know.
        job.warnings.addArray (describeMeasurementWarnings (*programme, measured.nonFiniteSamples));
        job.measurement = std::move (measured);
    }

    // The readings a file and an album share, in the order the JSON gives them.
    juce::String loudnessFields (const Measurement& m)
    {
        return "\"integratedLufs\": " + jsonNumber (m.integratedLufs)
            + ", \"loudnessRangeLu\": " + jsonNumber (m.loudnessRangeLu)
            + ", \"truePeakDbtp\": " + jsonNumber (m.truePeakDbtp)
            + ", \"momentaryMaxLufs\": " + jsonNumber (m.momentaryMaxLufs)
            + ", \"shortTermMaxLufs\": " + jsonNumber (m.shortTermMaxLufs);
    }

    juce::String deliveryFields (const Measurement& m, const MeasureOptions& options)
    {
        if (! options.hasTarget)
            return {};
        const auto delivery = deliveryAt (options.targetLufs, m);
        return ", \"gainToTargetDb\": " + jsonNumber (delivery.gainDb) + ", \"truePeakAfterGainDbtp\": " + jsonNumber (delivery.truePeakDbtp);
    }

    juce::String fileObjectFields (const Measurement& m, const MeasureOptions& options)
    {
        return loudnessFields (m)
            + ", \"momentaryLufs\": " + jsonNumber (m.momentaryLufs)
            + ", \"shortTermLufs\": " + jsonNumber (m.shortTermLufs)
            + ", \"sampleRate\": " + juce::String (m.sampleRate)
            + ", \"channels\": " + juce::String (m.numChannels)
            + ", \"layout\": \"" + layoutName (m) + "\""
            + ", \"seconds\": " + jsonNumber (m.seconds)
            + ", \"nonFiniteSamples\": " + juce::String (m.nonFiniteSamples)
            + deliveryFields (m, options);
    }

    juce::String albumObject (const Measurement& album, const MeasureOptions& options)
    {
        return "{" + loudnessFields (album) + ", \"seconds\": " + jsonNumber (album.seconds) + deliveryFields (album, options) + "}";
    }

    juce::String singleReport (const Job& job, const MeasureOptions& options)
    {
        const auto& m = *job.measurement;
        auto report = job.name + " (" + juce::String (m.sampleRate) + " Hz, " + describeLayout (m) + ", "
            + juce::String (m.seconds, 1) + " s)\n"
            + "  Integrated loudness   " + readout (m.integratedLufs, "LUFS") + "\n"
            + "  Loudness range        " + readout (m.loudnessRangeLu, "LU") + "\n"
            + "  True peak max         " + readout (m.truePeakDbtp, "dBTP") + "\n"
            + "  Momentary max         " + readout (m.momentaryMaxLufs, "LUFS") + "\n"
            + "  Short-term max        " + readout (m.shortTermMaxLufs, "LUFS") + "\n"
            + "  Momentary (end)       " + readout (m.momentaryLufs, "LUFS") + "\n"
            + "  Short-term (end)      " + readout (m.shortTermLufs, "LUFS") + "\n";
        if (options.hasTarget)
        {
            const auto delivery = deliveryAt (options.targetLufs, m);
            report += juce::String ("  Gain to " + juce::String (options.targetLufs, 1) + " LUFS").paddedRight (' ', 24)
                + (std::isfinite (delivery.gainDb) ? signedDb (delivery.gainDb) : noValueMark) + " dB\n"
                + "  True peak after gain  " + (std::isfinite (delivery.truePeakDbtp) ? signedDb (delivery.truePeakDbtp) : noValueMark) + " dBTP"
                + (delivery.clips() ? ", above 0 dBTP: it would clip" : "") + "\n";
        }
        if (const auto why = whyReadingsHaveNoValue (m); why.isNotEmpty())
            report += "  " + noValueMark + " no value: " + why + "\n";
        return report;
    }

    // The batch table: one row a file and the album, widths in characters.
    constexpr int figureWidth = 11;
    constexpr int lengthWidth = 10;
    constexpr int gainWidth = 16;

    juce::String figureCell (double value)
    {
        return (std::isfinite (value) ? juce::String (value, 1) : noValueMark).paddedLeft (' ', figureWidth);
    }

    juce::String lengthCell (double seconds)
    {
        if (! std::isfinite (seconds))
            return noValueMark.paddedLeft (' ', lengthWidth);
        const auto tenths = (juce::int64)std::llround (seconds * 10.0);
        const auto minutes = tenths / 600, hours = minutes / 60;
        const auto secondsText = juce::String ((tenths % 600) / 10).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);
        const auto text = hours > 0 ? juce::String (hours) + ":" + juce::String (minutes % 60).paddedLeft ('0', 2) + ":" + secondsText
                                    : juce::String (minutes) + ":" + secondsText;
        return text.paddedLeft (' ', lengthWidth);
    }

    juce::String tableHeader (const MeasureOptions& options)
    {
        juce::String first, second;
        for (const auto& [top, bottom] : { std::pair { "Integrated", "LUFS" }, { "Range", "LU" }, { "True peak", "dBTP" }, { "Mom. max", "LUFS" }, { "Short max", "LUFS" } })
        {
            first += juce::String (top).paddedLeft (' ', figureWidth);
            second += juce::String (bottom).paddedLeft (' ', figureWidth);
        }
        first += juce::String ("Length").paddedLeft (' ', lengthWidth);
        second += juce::String ("m:s").paddedLeft (' ', lengthWidth);
        if (options.hasTarget)
        {
            first += juce::String ("  Gain to").paddedRight (' ', gainWidth);
            second += ("  " + juce::String (options.targetLufs, 1) + " LUFS").paddedRight (' ', gainWidth);
        }
        return first + "  File\n" + second.trimEnd() + "\n";
    }

    juce::String tableRow (const Measurement* m, const juce::String& name, const MeasureOptions& options)
    {
        const auto none = Measurement::noValue;
        juce::String row;
        for (const auto value : { m != nullptr ? m->integratedLufs : none, m != nullptr ? m->loudnessRangeLu : none, m != nullptr ? m->truePeakDbtp : none,
                 m != nullptr ? m->momentaryMaxLufs : none, m != nullptr ? m->shortTermMaxLufs : none })
            row += figureCell (value);
        row += lengthCell (m != nullptr ? m->seconds : none);
        if (options.hasTarget)
        {
            juce::String gain (noValueMark);
            if (m != nullptr)
                if (const auto delivery = deliveryAt (options.targetLufs, *m); std::isfinite (delivery.gainDb))
                    gain = signedDb (delivery.gainDb) + " dB" + (delivery.clips() ? ", clips" : "");
            row += ("  " + gain).paddedRight (' ', gainWidth);
        }
        return row + "  " + name + "\n";
    }

    juce::String displayName (const juce::String& path)
    {
        const auto text = path == "-" ? juce::String ("(standard input)") : path;
        return text.containsAnyOf ("\n\r\t") || ! isValidUtf8 (text) ? quoted (text) : text;
    }

    int availableCores()
    {
        cpu_set_t set;
        CPU_ZERO (&set);
        const auto cores = sched_getaffinity (0, sizeof (set), &set) == 0 ? CPU_COUNT (&set) : (int)std::thread::hardware_concurrency();
        return juce::jlimit (1, maxJobs, cores);
    }

    juce::File resolved (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path);
    }

    double sizeInBytes (const juce::String& path)
    {
        struct stat status;
        if (path == "-" || ::stat (resolved (path).getFullPathName().toRawUTF8(), &status) != 0 || ! S_ISREG (status.st_mode))
            return 0.0;
        return (double)status.st_size;
    }

    // "song.csv" for ".../song.flac", cut from the bytes of the path, which need not be UTF-8.
    juce::String seriesNameFor (const juce::String& path)
    {
        std::string name (path.toRawUTF8(), path.getNumBytesAsUTF8());
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (const auto slash = name.find_last_of ('/'); slash != std::string::npos)
            name.erase (0, slash + 1);
        if (const auto dot = name.find_last_of ('.'); dot != std::string::npos && dot > 0)
            name.erase (dot);
        return utf8 (name + ".csv");
    }

    // Where each input's series goes: the one path given, or a CSV named after the input in the folder given.
    bool planSeries (std::vector<std::unique_ptr<Job>>& jobs, const juce::String& seriesPath, juce::String& error)
    {
        if (seriesPath.isEmpty())
            return true;
        const auto folder = seriesPath != "-" && resolved (seriesPath).isDirectory();
        if (! folder)
        {
            if (jobs.size() > 1)
            {
                error = "--series names one file, but " + juce::String ((int)jobs.size()) + " files are measured: give a folder to receive one CSV for each";
                return false;
            }
            jobs.front()->seriesPath = seriesPath;
            return true;
        }
        std::map<juce::String, juce::String> taken;
        for (auto& job : jobs)
        {
            const auto name = job->path == "-" ? juce::String (standardInputSeriesName)
                : job->path.isEmpty()          ? juce::String (demoSeriesName)
                                               : seriesNameFor (job->path);
            job->seriesPath = seriesPath.trimCharactersAtEnd ("/") + "/" + name;
            if (const auto [at, added] = taken.emplace (name, job->path); ! added)
            {
                error = quoted (at->second) + " and " + quoted (job->path) + " would both write their series to " + quoted (job->seriesPath);
                return false;
            }
        }
        return true;
    }

    int statusOf (const std::vector<std::unique_ptr<Job>>& jobs)
    {
        auto status = 0;
        for (const auto& job : jobs)
            if (job->error.isNotEmpty())
                status = std::max (status, job->writeFailed ? writeFailedStatus : badInputStatus);
        return status;
    }

    int runOne (Job& job, const MeasureOptions& options)
    {
        // With the series on standard output, the readings go to stderr so that stdout stays one CSV table, and the
        // bar would share the terminal's line with it.
        const auto print = job.seriesPath == "-" ? printErr : printOut;
        ProgressBar progress (job.seriesPath != "-");
        measureJob (job, options, [&]
            {
                if (job.expectedSeconds.load() >= progressMinSeconds)
                    progress.update (job.progress()); });
        progress.clear();
        if (job.error.isNotEmpty())
            return job.writeFailed ? failWrite (job.error) : fail (job.error);
        for (const auto& warning : job.warnings)
            warn (warning);
        if (options.json)
            print ("{" + fileObjectFields (*job.measurement, options) + "}\n");
        else
            print (singleReport (job, options));
        return 0;
    }
} // namespace

int runMeasure (const MeasureOptions& options)
{
    std::vector<std::unique_ptr<Job>> jobs;
    for (const auto& file : options.files)
    {
        jobs.push_back (std::make_unique<Job>());
        jobs.back()->path = utf8 (file);
    }
    if (jobs.empty())
        jobs.push_back (std::make_unique<Job>()); // the demo programme
    if (std::count (options.files.begin(), options.files.end(), "-") > 1)
        return fail ("standard input (-) can be measured only once");

    juce::String error;
    if (! planSeries (jobs, utf8 (options.seriesPath), error))
        return fail (error);

    // The readings and the series: nothing may be written over the audio being measured.
    juce::StringArray inputs, outputs { "-" };
    for (const auto& job : jobs)
    {
        if (job->path.isNotEmpty())
            inputs.add (job->path);
        if (job->seriesPath.isNotEmpty())
            outputs.add (job->seriesPath);
    }
    if (const auto refusal = findOutputThatIsAnInput (inputs, outputs); refusal.isNotEmpty())
        return fail (refusal);

    if (jobs.size() == 1)
        return runOne (*jobs.front(), options);

    for (auto& job : jobs)
        job->weight = sizeInBytes (job->path);
    // Standard input has no size to weigh: it counts as an average file.
    double knownBytes = 0.0;
    int known = 0;
    for (const auto& job : jobs)
        if (job->weight > 0.0)
            knownBytes += job->weight, ++known;
    for (auto& job : jobs)
        if (job->weight <= 0.0)
            job->weight = known > 0 ? knownBytes / known : 1.0;

    // Each file through its own processor, as many at once as asked; the results are printed in the order given,
    // each as soon as it and all before it are done.
    const auto numWorkers = juce::jmin ((int)jobs.size(), options.jobs > 0 ? options.jobs : availableCores());
    std::atomic<size_t> nextJob { 0 };
    std::mutex doneLock;
    std::condition_variable jobDone;
    // Made before the workers start, though it asks the tool's own copy of stderr: a worker silences descriptor 2
    // while a decoder runs.
    ProgressBar progress (true);
    std::vector<std::thread> workers;
    for (int i = 0; i < numWorkers; ++i)
        workers.emplace_back ([&]
            {
                for (size_t index; (index = nextJob++) < jobs.size();)
                {
                    measureJob (*jobs[index], options);
                    {
                        const std::lock_guard<std::mutex> lock (doneLock);
                        jobs[index]->done = true;
                    }
                    jobDone.notify_all();
                } });

    const auto totalWeight = std::accumulate (jobs.begin(), jobs.end(), 0.0, [] (double sum, const std::unique_ptr<Job>& job)
        { return sum + job->weight; });
    if (options.json)
        printOut ("{\"files\": [\n");
    else
        printOut (tableHeader (options));
    for (size_t next = 0; next < jobs.size();)
    {
        {
            std::unique_lock<std::mutex> lock (doneLock);
            jobDone.wait_for (lock, std::chrono::milliseconds (progressRefreshMs), [&]
                { return jobs[next]->done.load(); });
        }
        double doneWeight = 0.0;
        for (const auto& job : jobs)
            doneWeight += job->weight * job->progress();
        progress.update (doneWeight / totalWeight);

        if (jobs[next]->done.load())
            progress.clear();
        for (; next < jobs.size() && jobs[next]->done.load(); ++next)
        {
            const auto& job = *jobs[next];
            if (job.error.isNotEmpty())
                fail (job.error);
            for (const auto& warning : job.warnings)
                warn (warning);
            const auto* m = job.measurement ? &*job.measurement : nullptr;
            if (options.json)
                printOut ("  {\"path\": " + jsonString (job.path) + ", "
                    + (m != nullptr ? fileObjectFields (*m, options) : "\"error\": " + jsonString (job.error)) + "}"
                    + (next + 1 < jobs.size() ? ",\n" : "\n"));
            else
            {
                const auto* leftOut = job.writeFailed ? " (series not written; left out)" : " (not measured)";
                printOut (tableRow (m, displayName (job.path) + (m != nullptr ? "" : leftOut), options));
            }
        }
    }
    for (auto& worker : workers)
        worker.join();
    progress.clear();

    std::vector<const Measurement*> measured;
    juce::StringArray measuredNames;
    for (const auto& job : jobs)
        if (job->measurement)
        {
            measured.push_back (&*job->measurement);
            measuredNames.add (displayName (job->path));
        }
    const auto album = measureAsAlbum (measured);
    if (options.json)
    {
        printOut ("],\n \"album\": " + albumObject (album, options) + "}\n");
        return statusOf (jobs);
    }

    const auto albumName = measured.size() == jobs.size() ? juce::String ("Album")
                                                          : "Album (" + juce::String ((int)measured.size()) + " of " + juce::String ((int)jobs.size()) + " files)";
    printOut (tableRow (&album, albumName, options));
    // Why readings have no value, one line for each reason, naming the rows it applies to.
    std::map<juce::String, juce::StringArray> reasons;
    for (size_t i = 0; i < measured.size(); ++i)
        if (const auto why = whyReadingsHaveNoValue (*measured[i]); why.isNotEmpty())
            reasons[why].add (measuredNames[(int)i]);
    if (const auto why = whyAlbumReadingsHaveNoValue (measured, album); why.isNotEmpty())
        reasons[why].add ("Album");
    for (const auto& [why, names] : reasons)
        printOut (noValueMark + " no value: " + why + " (" + names.joinIntoString (", ") + ")\n");
    return statusOf (jobs);
}
} // namespace velmora::cli
