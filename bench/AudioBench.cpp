// Cost of the audio path per stereo frame, against its floors and against libebur128, all in one process on the
// same 10 s stereo 48 kHz programme in 512-frame blocks. Figures from different runs are not comparable on a
// noisy machine; the ratios printed at the end are. Times are CPU time, which other processes disturb less.
#include "EditorBench.h"
#include "dsp/ComplexFft.h"
#include "processor/Processor.h"

#include "audiofile/DemoProgramme.h"

#include <benchmark/benchmark.h>
#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <ebur128.h>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double programmeSeconds = 10.0;

const juce::AudioBuffer<float>& programme()
{
    static const auto buffer = []
    {
        auto demo = velmora::makeDemoProgramme (rate);
        // The demo's chorus, where every voice plays.
        const auto start = (int)(14.0 * rate), length = (int)(programmeSeconds * rate);
        juce::AudioBuffer<float> slice (2, length);
        for (int ch = 0; ch < 2; ++ch)
            slice.copyFrom (ch, 0, demo, ch, start, length);
        return slice;
    }();
    return buffer;
}

int frames()
{
    return programme().getNumSamples();
}

template <typename Fn>
void forEachBlock (Fn&& fn)
{
    const auto& audio = programme();
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        fn (audio.getReadPointer (0, start), audio.getReadPointer (1, start), std::min (blockSize, audio.getNumSamples() - start));
}

void processBlock (benchmark::State& state)
{
    auto processor = std::make_unique<velmora::Processor>();
    processor->prepareToPlay (rate, blockSize);
    auto audio = programme();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, std::min (blockSize, audio.getNumSamples() - start));
            processor->processBlock (block, midi);
            processor->discardWaitingSamples(); // the editor drains the ring in a running plug-in
        }
        benchmark::DoNotOptimize (processor->getTruePeakMax());
    }
}

void loudnessMeter (benchmark::State& state)
{
    auto meter = std::make_unique<velmora::LoudnessMeter>();
    meter->prepare (rate);
    for (auto _ : state)
    {
        forEachBlock ([&] (const float* l, const float* r, int n)
            { meter->process (l, r, n); });
        benchmark::DoNotOptimize (meter->momentaryLufs.load());
    }
}

void truePeakMeter (benchmark::State& state)
{
    velmora::TruePeakMeter meter;
    for (auto _ : state)
    {
        float peak = 0.0f;
        forEachBlock ([&] (const float* l, const float* r, int n)
            { peak = std::max (peak, meter.process (l, r, n)); });
        benchmark::DoNotOptimize (peak);
    }
}

void ringCopyFloor (benchmark::State& state)
{
    auto ring = std::make_unique<velmora::SampleRing>();
    for (auto _ : state)
    {
        forEachBlock ([&] (const float* l, const float* r, int n)
            {
            ring->write (l, r, n);
            ring->reset(); });
        benchmark::DoNotOptimize (*ring);
        benchmark::ClobberMemory();
    }
}

void kWeightingFloor (benchmark::State& state)
{
    // The two K-weighting biquads per channel and the sum of squares: what any BS.1770 meter must compute.
    auto meter = std::make_unique<velmora::LoudnessMeter>();
    meter->prepare (rate);
    auto filters = meter->filters;
    for (auto _ : state)
    {
        double energy = 0.0;
        forEachBlock ([&] (const float* l, const float* r, int n)
            {
            for (int i = 0; i < n; ++i)
            {
                const auto wl = filters[2].process (filters[0].process (l[i]));
                const auto wr = filters[3].process (filters[1].process (r[i]));
                energy += wl * wl + wr * wr;
            } });
        benchmark::DoNotOptimize (energy);
    }
}

void libebur128 (benchmark::State& state)
{
    // Interleaved once outside the timing: the reference meter wants interleaved frames.
    const auto& audio = programme();
    std::vector<float> interleaved ((size_t)frames() * 2);
    for (int i = 0; i < frames(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            interleaved[(size_t)(2 * i + ch)] = audio.getSample (ch, i);
    for (auto _ : state)
    {
        auto* meter = ebur128_init (2, (unsigned long)rate,
            EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_HISTOGRAM);
        for (int start = 0; start < frames(); start += blockSize)
            ebur128_add_frames_float (meter, interleaved.data() + 2 * start, (size_t)std::min (blockSize, frames() - start));
        double loudness = 0.0;
        ebur128_loudness_global (meter, &loudness);
        benchmark::DoNotOptimize (loudness);
        ebur128_destroy (&meter);
    }
}
BENCHMARK (libebur128)->Unit (benchmark::kMillisecond);

BENCHMARK (processBlock)->Unit (benchmark::kMillisecond);
BENCHMARK (loudnessMeter)->Unit (benchmark::kMillisecond);
BENCHMARK (truePeakMeter)->Unit (benchmark::kMillisecond);
BENCHMARK (ringCopyFloor)->Unit (benchmark::kMillisecond);
BENCHMARK (kWeightingFloor)->Unit (benchmark::kMillisecond);

// The spectrum's transform (two of these a refresh at the default order), against JUCE's engine that gives the
// same bits.
void juceFft (benchmark::State& state)
{
    juce::dsp::FFT fft (12);
    std::vector<std::complex<float>> points ((size_t)fft.getSize(), std::complex<float> (0.25f, -0.5f));
    std::vector<std::complex<float>> out (points.size());
    for (auto _ : state)
    {
        fft.perform (points.data(), out.data(), false);
        benchmark::DoNotOptimize (out.data());
    }
}

void complexFft (benchmark::State& state)
{
    velmora::ComplexFft fft (12);
    std::vector<std::complex<float>> points ((size_t)fft.getSize(), std::complex<float> (0.25f, -0.5f));
    std::vector<std::complex<float>> out (points.size());
    for (auto _ : state)
    {
        fft.perform (points.data(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (juceFft)->Unit (benchmark::kMicrosecond);
BENCHMARK (complexFft)->Unit (benchmark::kMicrosecond);

class CapturingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        benchmark::ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (run.iterations > 0)
                nsPerIteration[run.benchmark_name()] = run.cpu_accumulated_time * 1.0e9 / (double)run.iterations;
    }

    std::map<std::string, double> nsPerIteration;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    CapturingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);

    const char* audioBenchmarks[] = { "processBlock", "loudnessMeter", "truePeakMeter", "ringCopyFloor", "kWeightingFloor", "libebur128" };
    std::map<std::string, double> perFrame;
    for (auto name : audioBenchmarks)
        if (reporter.nsPerIteration.count (name) != 0)
            perFrame[name] = reporter.nsPerIteration[name] / frames();

    if (perFrame.count ("processBlock") != 0)
    {
        std::printf ("\nns per stereo frame (10 s stereo 48 kHz, %d-frame blocks)\n", blockSize);
        for (const auto& [name, ns] : perFrame)
            std::printf ("  %-16s %8.2f\n", name.c_str(), ns);
        const auto block = perFrame["processBlock"];
        std::printf ("ratios\n");
        for (auto floor : { "libebur128", "kWeightingFloor", "ringCopyFloor" })
            if (perFrame.count (floor) != 0)
                std::printf ("  %-16s processBlock is %.2fx %s\n", floor, perFrame[floor] > block ? perFrame[floor] / block : block / perFrame[floor],
                    perFrame[floor] > block ? "faster" : "the cost");
    }

    if (reporter.nsPerIteration.count ("juceFft") != 0 && reporter.nsPerIteration.count ("complexFft") != 0)
        std::printf ("\nspectrum transform, 4096 complex points: %.1f us, %.2fx faster than JUCE's engine (same bits)\n",
            reporter.nsPerIteration["complexFft"] / 1.0e3, reporter.nsPerIteration["juceFft"] / reporter.nsPerIteration["complexFft"]);

    for (const auto& [suffix, picture] : { std::pair { "0", "opaque ARGB" }, std::pair { "1", "RGB" }, std::pair { "2", "half-transparent ARGB" } })
    {
        const auto renderer = reporter.nsPerIteration.find (std::string ("imageDraw/blit:0/picture:") + suffix);
        const auto blit = reporter.nsPerIteration.find (std::string ("imageDraw/blit:1/picture:") + suffix);
        if (renderer != reporter.nsPerIteration.end() && blit != reporter.nsPerIteration.end())
            std::printf ("%s picture drawn clipped to four panel bodies: %.2f ns a pixel, %.2fx faster than the renderer (same pixels)\n",
                picture, blit->second / 1056000.0, renderer->second / blit->second);
    }

    // The refresh table: each arrangement with its meters, with empty frames, and the window-sized copy floor.
    bool headerPrinted = false;
    const auto& all = velmora::bench::arrangements();
    for (size_t a = 0; a < all.size(); ++a)
        for (const auto scale : { 1, 2 })
        {
            const auto key = [&] (const char* name, int empty, int programme)
            {
                auto k = std::string (name) + "/arrangement:" + std::to_string (a) + "/scale:" + std::to_string (scale);
                return empty < 0 ? k : k + "/emptyFrames:" + std::to_string (empty) + "/programme:" + std::to_string (programme);
            };
            const auto meters = reporter.nsPerIteration.find (key ("editorRefresh", 0, velmora::bench::tonesProgramme));
            const auto demo = reporter.nsPerIteration.find (key ("editorRefresh", 0, velmora::bench::demoProgramme));
            const auto empty = reporter.nsPerIteration.find (key ("editorRefresh", 1, velmora::bench::tonesProgramme));
            const auto floor = reporter.nsPerIteration.find (key ("copyFloor", -1, 0));
            if (meters == reporter.nsPerIteration.end() || empty == reporter.nsPerIteration.end() || floor == reporter.nsPerIteration.end())
                continue;
            if (! headerPrinted)
            {
                std::printf ("\none refresh (tick with 800 stereo samples + paint of what it marked), CPU ms; tones and demo: the meters fed\n"
                             "two steady tones or the demo programme's chorus; frames: empty panels; copy: one window-sized copy\n");
                std::printf ("  %-26s %5s %9s %9s %9s %9s %10s %9s %9s %9s\n", "arrangement", "scale", "tones", "demo", "frames", "copy", "tones/fr", "tones/cp", "demo/cp", "demo60Hz");
                headerPrinted = true;
            }
            const auto m = meters->second / 1.0e6, e = empty->second / 1.0e6, f = floor->second / 1.0e6;
            // A filtered-out demo row prints as missing rather than as nothing.
            const auto hasDemo = demo != reporter.nsPerIteration.end();
            const auto d = hasDemo ? demo->second / 1.0e6 : 0.0;
            const auto shown = [hasDemo] (double value, const char* format)
            {
                char text[32];
                std::snprintf (text, sizeof (text), format, value);
                return hasDemo ? std::string (text) : std::string ("-");
            };
            std::printf ("  %-26s %5d %9.3f %9s %9.3f %9.3f %9.2fx %8.1fx %9s %9s\n", all[a].name.c_str(), scale, m, shown (d, "%.3f").c_str(), e, f,
                m / e, m / f, shown (d / f, "%.1fx").c_str(), shown (d * 60.0 / 10.0, "%.1f%%").c_str());
        }

    // The pointer over a meter against the same refresh with it away, in the same run.
    bool hoverHeaderPrinted = false;
    for (size_t a = 0; a < 2; ++a)
        for (const auto scale : { 1, 2 })
        {
            const auto key = [&] (int pointer)
            { return "editorHover/arrangement:" + std::to_string (a) + "/scale:" + std::to_string (scale) + "/pointer:" + std::to_string (pointer); };
            const auto away = reporter.nsPerIteration.find (key (0));
            const auto over = reporter.nsPerIteration.find (key (1));
            if (away == reporter.nsPerIteration.end() || over == reporter.nsPerIteration.end())
                continue;
            if (! hoverHeaderPrinted)
            {
                std::printf ("\none refresh of the demo programme's chorus, CPU ms, the pointer away and moving over a meter\n");
                std::printf ("  %-26s %5s %9s %9s %9s\n", "arrangement", "scale", "away", "over", "over/away");
                hoverHeaderPrinted = true;
            }
            std::printf ("  %-26s %5d %9.3f %9.3f %8.2fx\n", velmora::bench::arrangements()[a].name.c_str(), scale, away->second / 1.0e6, over->second / 1.0e6,
                over->second / away->second);
        }

    benchmark::Shutdown();
    return 0;
}
