#include "panels/OscilloscopePanel.h"

#include "processor/StateTree.h"
#include "support/MeterTestSupport.h"
#include "support/PanelTestSupport.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    using oscilloscopeOptions::Channels;
    using oscilloscopeOptions::Window;

    constexpr float tickSeconds = 1.0f / 60.0f;

    // A 700 x 300 panel: content (7, 19, 686, 276), centre row 157, full scale 132.48 pixels from it.
    constexpr int panelWidth = 700, panelHeight = 300;
    constexpr int contentLeft = 7, contentRight = 693, centreRow = 157;
    constexpr float fullScalePx = 0.48f * 276.0f;

    struct ScopeFixture
    {
        explicit ScopeFixture (Window window = Window::ms20, GainChoice gain = GainChoice::automatic, double rate = test::testRate)
            : panel (std::make_unique<OscilloscopePanel> (context, makePanelNode (PanelType::oscilloscope, 1.0)))
        {
            context.sampleRate = rate;
            panel->setOption (oscilloscopeOptions::window, window);
            panel->setOption (oscilloscopeOptions::gain, gain);
            panel->setBounds (0, 0, panelWidth, panelHeight);
        }

        void feed (const std::vector<float>& samples, int perTick = 800)
        {
            for (size_t start = 0; start < samples.size(); start += (size_t)perTick)
            {
                const auto n = (int)std::min ((size_t)perTick, samples.size() - start);
                panel->pushSamples (samples.data() + start, samples.data() + start, n);
                panel->timerTick (tickSeconds);
            }
        }

        juce::Image snapshot() { return panel->createComponentSnapshot ({ panelWidth, panelHeight }); }

        PanelContext context;
        std::unique_ptr<OscilloscopePanel> panel;
    };

    /** The middle of the brightest run of pixels in a column: where the trace crosses it. */
    int traceRow (const juce::Image& image, int x)
    {
        int best = -1;
        float brightest = -1.0f;
        for (int y = 20; y < 295; ++y)
        {
            const auto b = image.getPixelAt (x, y).getBrightness();
            if (b > brightest + 1.0e-4f)
            {
                brightest = b;
                best = y;
            }
        }
        return best;
    }

    /** Rows in the column whose pixel is clearly brighter than the panel body. */
    int litRowsAbove (const juce::Image& image, int x, int belowRow)
    {
        int lit = 0;
        for (int y = 20; y < belowRow; ++y)
            lit += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return lit;
    }
} // namespace

TEST (OscilloscopePanel, ASineStartsAtARisingZeroCrossingAndStandsStill)
{
    // 1 kHz at 48 kHz with the 20 ms window: 20 periods of 34.3 pixels. The phase puts no sample on a crossing:
    // the first sample after one is 0.1 radians in, so the first peak lies 8 and the first trough 25 pixels in.
    constexpr double phase = 0.1;
    ScopeFixture f (Window::ms20, GainChoice::fixed);
    f.feed (test::sineSamples (1000.0, 0.5f, 24000 + 17, test::testRate, phase));
    const auto image = f.snapshot();
    EXPECT_NEAR (traceRow (image, contentLeft), centreRow, 16) << "starts at the centre line (the first column spans the steep rise)";
    EXPECT_NEAR (traceRow (image, contentLeft + 8), centreRow - 0.5f * fullScalePx, 3) << "rising to the first peak";
    EXPECT_NEAR (traceRow (image, contentLeft + 25), centreRow + 0.5f * fullScalePx, 3) << "then the first trough";

    const auto later = test::sineSamples (1000.0, 0.5f, 24000 + 17 + 229, test::testRate, phase);
    f.feed (std::vector<float> (later.end() - 229, later.end()));
    const auto moved = f.snapshot();
    int different = 0;
    for (int x = contentLeft; x < contentRight; ++x)
        different += traceRow (moved, x) != traceRow (image, x) ? 1 : 0;
    EXPECT_EQ (different, 0) << "a periodic signal stands still";
}

TEST (OscilloscopePanel, TheTraceIsEquallyBrightOnEveryRowItCrossesAtEveryScale)
{
    // The content's top row falls inside a device pixel at 1.25 and 1.5. Every row between the sine's peaks is
    // crossed by its steep parts, so each holds a pixel of the trace's core at full brightness.
    ScopeFixture f (Window::ms20, GainChoice::fixed);
    f.feed (test::sineSamples (1000.0, 0.5f, 24000, test::testRate, 0.1));
    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        const auto image = f.panel->createComponentSnapshot ({ panelWidth, panelHeight }, true, scale);
        const auto toPixels = [scale] (float logical)
        { return (int)std::round (logical * scale); };
        const auto brightestIn = [&] (int y)
        {
            auto brightest = 0.0f;
            for (int x = toPixels ((float)contentLeft + 2.0f); x < toPixels ((float)contentRight - 2.0f); ++x)
                brightest = std::max (brightest, image.getPixelAt (x, y).getBrightness());
            return brightest;
        };
        const auto peak = brightestIn (toPixels ((float)centreRow));
        const auto top = toPixels ((float)centreRow - 0.4f * fullScalePx), bottom = toPixels ((float)centreRow + 0.4f * fullScalePx);
        auto dimmest = peak;
        for (int y = top; y <= bottom; ++y)
            dimmest = std::min (dimmest, brightestIn (y));
        EXPECT_GT (dimmest, 0.9f * peak) << "the trace's brightest " << peak;
    }
}

TEST (OscilloscopePanel, WindowFollowsTheSampleRateWithinItsLimits)
{
    struct Case
    {
        const char* name;
        double rate;
        Window window;
        int samples;
    };
    const Case cases[] = {
        { "5 ms at 48 kHz", 48000.0, Window::ms5, 240 },
        { "10 ms at 48 kHz", 48000.0, Window::ms10, 480 },
        { "20 ms at 48 kHz", 48000.0, Window::ms20, 960 },
        { "50 ms at 48 kHz", 48000.0, Window::ms50, 2400 },
        { "50 ms at 192 kHz", 192000.0, Window::ms50, 9600 },
        { "50 ms at 384 kHz is limited to fit three windows in the ring", 384000.0, Window::ms50, 10922 },
        { "5 ms at 2 kHz is raised to 16", 2000.0, Window::ms5, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopeFixture f (c.window, GainChoice::automatic, c.rate);
        EXPECT_EQ (f.panel->windowSamples(), c.samples);
    }
}

TEST (OscilloscopePanel, SilenceRaisesTheAutomaticGainToItsCeilingOnTheCentreLine)
{
    ScopeFixture f;
    EXPECT_NEAR (f.panel->currentGain(), 0.9f / 0.14f, 0.01f);
    f.feed (std::vector<float> ((size_t)48000 * 10, 0.0f));
    EXPECT_NEAR (f.panel->currentGain(), 45.0f, 0.01f);
    const auto image = f.snapshot();
    for (const auto x : { contentLeft + 5, 350, contentRight - 5 })
        EXPECT_NEAR (traceRow (image, x), centreRow, 1);
}

TEST (OscilloscopePanel, AutomaticGainFollowsTheRmsOfQuietMaterial)
{
    // A sine of peak 0.1: the RMS estimate 2.8 x 0.0707 outweighs the peak estimate 0.55 x 0.1.
    ScopeFixture f;
    f.feed (test::sineSamples (440.0, 0.1f, 48000 * 3));
    EXPECT_NEAR (f.panel->currentGain(), 0.9f / (2.8f * 0.1f / std::sqrt (2.0f)), 0.1f);
}

TEST (OscilloscopePanel, WithoutACrossingTheNewestWindowShowsUntriggered)
{
    ScopeFixture f;
    const auto window = f.panel->windowSamples();
    constexpr int pushed = 5000;
    f.feed (std::vector<float> ((size_t)pushed, 0.3f));
    EXPECT_EQ (f.panel->findTriggerStart (window), pushed - window);
}

TEST (OscilloscopePanel, TheTraceNeverReachesASampleAWholeRingOld)
{
    // The ring's oldest sample, next to be overwritten, is a large spike. The newest window starts exactly one
    // window before the write position, so a point one window after its start would read the spike.
    struct Case
    {
        const char* name;
        bool crossingAtTheStart;
    };
    const Case cases[] = {
        { "untriggered", false },
        { "triggered exactly at the window's start", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScopeFixture f (Window::ms20, GainChoice::fixed);
        const auto window = f.panel->windowSamples();
        std::vector<float> samples ((size_t)OscilloscopePanel::ringSize, 0.0f);
        samples[0] = 0.9f;
        if (c.crossingAtTheStart)
            samples[samples.size() - (size_t)window - 1] = -0.05f;
        f.feed (samples);
        ASSERT_EQ (f.panel->findTriggerStart (window), OscilloscopePanel::ringSize - window);
        const auto image = f.snapshot();
        for (int x = contentRight - 4; x < contentRight; ++x)
            EXPECT_EQ (litRowsAbove (image, x, centreRow - 20), 0) << "column " << x;
    }
}

TEST (OscilloscopePanel, SteadyTicksAndFramesAllocateNothing)
{
    const auto tone = test::sineSamples (220.0, 0.4f, 48000);
    for (const auto channels : { Channels::mono, Channels::leftAndRight })
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String ("channels ") + juce::String ((int)channels) + " at scale " + juce::String (scale));
            ScopeFixture f;
            f.panel->setOption (oscilloscopeOptions::channels, channels);
            test::RecordingPanel empty (f.context, makePanelNode (PanelType::oscilloscope, 1.0));
            empty.setBounds (f.panel->getBounds());
            size_t position = 0;
            const auto tick = [&]
            {
                f.panel->pushSamples (tone.data() + position, tone.data() + position, 800);
                f.panel->timerTick (tickSeconds);
                position += 800;
            };
            test::expectSteadyFramesAllocateNothing (*f.panel, empty, scale, tick);
        }
}
} // namespace velmora
