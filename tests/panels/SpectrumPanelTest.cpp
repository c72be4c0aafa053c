#include "panels/SpectrumPanel.h"

#include "panels/PanelHelpers.h"
#include "processor/StateTree.h"
#include "support/AllocationCounter.h"
#include "support/MeterTestSupport.h"
#include "support/Signals.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora
{
namespace
{
    using namespace velmora::test;
    using spectrumOptions::Channels;
    using spectrumOptions::Speed;
    using spectrumOptions::Style;
    constexpr float tickSeconds = 1.0f / 60.0f;
    constexpr int samplesPerTick = 800;

    struct SpectrumFixture
    {
        explicit SpectrumFixture (int width = 700, int height = 300, double rate = testRate)
            : panel (std::make_unique<SpectrumPanel> (context, makePanelNode (PanelType::spectrum, 1.0)))
        {
            context.sampleRate = rate;
            panel->setBounds (0, 0, width, height);
        }

        /** Stores a choice in the node as the editor's restore would, without telling the panel. */
        template <typename Choice>
        void setOption (OptionId<Choice> option, Choice choice)
        {
            panel->node.setProperty (getOptionKey (option), (int)choice, nullptr);
        }

        /** Feeds the signal in editor-sized blocks, ticking after each. */
        void play (const juce::AudioBuffer<float>& signal, float dt = tickSeconds)
        {
            for (int start = 0; start + samplesPerTick <= signal.getNumSamples(); start += samplesPerTick)
            {
                panel->pushSamples (signal.getReadPointer (0, start), signal.getReadPointer (1, start), samplesPerTick);
                panel->timerTick (dt);
            }
        }

        juce::Image snapshot() { return panel->createComponentSnapshot (panel->getLocalBounds()); }

        PanelContext context;
        std::unique_ptr<SpectrumPanel> panel;
    };

    float centreOf (const SpectrumBand& band)
    {
        return std::sqrt (band.lowFrequency * band.highFrequency);
    }

    int channelSum (juce::Colour c)
    {
        return c.getRed() + c.getGreen() + c.getBlue();
    }

    /** How many pixels' worth of the colour the row holds between x0 and x1, measured against the same row painted
        without it: anti-aliased edges count in part. */
    float coverageAlongRow (const juce::Image& with, const juce::Image& without, juce::Colour colour, int y, int x0, int x1)
    {
        float covered = 0.0f;
        for (int x = x0; x < x1; ++x)
        {
            const auto base = channelSum (without.getPixelAt (x, y));
            const auto span = (float)(channelSum (colour) - base);
            covered += juce::jlimit (0.0f, 1.0f, (float)(channelSum (with.getPixelAt (x, y)) - base) / span);
        }
        return covered;
    }
} // namespace

TEST (SpectrumPanel, BuildsThirdOctaveBandsUpToTheLastCentreWithinTheAxis)
{
    // Case: sample rate, band count, centre of the top band
    struct Case
    {
        const char* name;
        double rate;
        size_t numBands;
        float topCentreHz;
    };
    const Case cases[] = {
        { "48 kHz: the 20.2 kHz band lies beyond the 20 kHz axis end", 48000.0, 29, 16000.0f },
        { "32 kHz: the 16 kHz centre equals the axis end and is built", 32000.0, 29, 16000.0f },
        { "22.05 kHz: the axis ends at 11.03 kHz", 22050.0, 27, 10079.4f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumFixture f (700, 300, c.rate);
        f.panel->timerTick (tickSeconds);
        const auto& bands = f.panel->bands;
        ASSERT_EQ (bands.size(), c.numBands);
        EXPECT_NEAR (centreOf (bands.front()), 24.8f, 0.05f);
        EXPECT_NEAR (centreOf (bands.back()), c.topCentreHz, 0.5f);
        EXPECT_EQ (f.panel->bandPeaks.size(), c.numBands);
    }
}

TEST (SpectrumPanel, HoldsAPeakForSixTenthsOfASecondThenLowersItTwentyDbPerSecond)
{
    SpectrumFixture f;
    f.setOption (spectrumOptions::speed, Speed::fast); // so the band falls well below its peak at once
    f.play (sine (1000.0, -6.0, 0.5));
    const auto band = 16; // centred on 1 kHz
    const auto held = f.panel->bandPeaks[band].levelDb;
    ASSERT_NEAR (f.panel->bands[band].levelDb, held, 0.5f);
    f.panel->bandPeaks[band].holdSeconds = 0.0f; // as if raised by the last tick, which a steady tone may not do

    // A whole frame of silence, then ticks of 1/16 s (exact in binary, so the hold sums exactly).
    const auto quiet = silence (0.25);
    f.panel->pushSamples (quiet.getReadPointer (0), quiet.getReadPointer (1), quiet.getNumSamples());
    constexpr float dt = 0.0625f;
    for (int tick = 1; tick <= 14; ++tick)
    {
        f.panel->timerTick (dt);
        // Held through 0.5625 s; from the tick that passes 0.6 s on it falls 1.25 dB per tick.
        const auto expected = tick <= 9 ? held : held - 1.25f * (float)(tick - 9);
        EXPECT_NEAR (f.panel->bandPeaks[band].levelDb, expected, 0.001f) << tick;
    }
}

TEST (SpectrumPanel, GapsBarsByHalfAOrOnePixelEachSideAndKeepsEveryBarAPixelWide)
{
    // Case: panel width, half gap expected; bands are 1/3 octave of a 1000:1 axis wide
    struct Case
    {
        const char* name;
        int panelWidth;
        float halfGapPx;
    };
    const Case cases[] = {
        { "bands wider than 10 px: 1 px each side", 700, 1.0f },
        { "bands narrower than 10 px: 0.5 px each side", 250, 0.5f },
        { "bands narrower than 2 px: bars still 1 px wide", 54, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumFixture f (c.panelWidth, 200);
        f.setOption (spectrumOptions::style, Style::bars);
        f.setOption (spectrumOptions::colour, ColourChoice::accent); // one colour, opaque at the top of the content
        f.panel->timerTick (tickSeconds);
        f.panel->bandPeaks.clear(); // no markers in the way
        for (auto& band : f.panel->bands)
            band.levelDb = -200.0f;
        const auto empty = f.snapshot();
        for (auto& band : f.panel->bands)
            band.levelDb = SpectrumPanel::topDb;
        const auto full = f.snapshot();

        const auto content = f.panel->contentBounds();
        const auto bandPx = content.getWidth() * std::log (std::pow (2.0f, 1.0f / 3.0f)) / std::log (1000.0f);
        const auto expected = (float)f.panel->bands.size() * juce::jmax (bandPx - 2.0f * c.halfGapPx, 1.0f);
        const auto row = (int)content.getY();
        // The wrong gap rule is off by 29 px at 700 wide, by 29 at 250 and by 19 at 54.
        EXPECT_NEAR (coverageAlongRow (full, empty, theme::getPalette (0).highlight, row, 0, c.panelWidth), expected, juce::jmax (1.0f, 0.015f * expected));
    }
}

TEST (SpectrumPanel, KeepsTheTopBarInsideTheAxisWhenItsBandReachesPastTheEnd)
{
    // At 32 kHz the axis ends at 16 kHz, the centre of the top band, whose upper half lies beyond it.
    SpectrumFixture f (400, 200, 32000.0);
    f.setOption (spectrumOptions::style, Style::bars);
    f.setOption (spectrumOptions::colour, ColourChoice::accent);
    f.panel->timerTick (tickSeconds);
    f.panel->bandPeaks.clear();
    for (auto& band : f.panel->bands)
        band.levelDb = -200.0f;
    const auto empty = f.snapshot();
    f.panel->bands.back().levelDb = SpectrumPanel::topDb;
    const auto full = f.snapshot();

    const auto content = f.panel->contentBounds();
    const auto row = (int)content.getY();
    const auto right = (int)content.getRight();
    EXPECT_GT (coverageAlongRow (full, empty, theme::getPalette (0).highlight, row, right - 4, right), 3.0f);
    EXPECT_LT (coverageAlongRow (full, empty, theme::getPalette (0).highlight, row, right, 400), 0.05f);
}

TEST (SpectrumPanel, AnalysesOnePointPerContentPixelAndNeverFewerThanEight)
{
    // Case: panel width, points analysed
    struct Case
    {
        const char* name;
        int panelWidth;
        size_t points;
    };
    const Case cases[] = {
        { "no content at all", 0, 8 },
        { "one pixel of content", 15, 8 },
        { "16 pixels of content", 30, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumFixture f (c.panelWidth, 100);
        f.panel->timerTick (tickSeconds);
        EXPECT_EQ (f.panel->analyser.outputs[0].levelsDb.size(), c.points);
        EXPECT_FALSE (f.panel->bands.empty());
    }
}

TEST (SpectrumPanel, DrawsATonesTraceWhereTheFrequencyGridPutsItsFrequency)
{
    // Case: sample rate (the axis ends at the lower of half of it and 20 kHz)
    struct Case
    {
        const char* name;
        double rate;
    };
    const Case cases[] = {
        { "axis to 20 kHz", 48000.0 },
        { "axis to 16 kHz", 32000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumFixture f (700, 300, c.rate);
        f.setOption (spectrumOptions::style, Style::line);
        f.setOption (spectrumOptions::slope, SlopeChoice::flat);
        f.play (sine (1000.0, -3.0, 0.4, 2, c.rate));
        const auto image = f.snapshot();

        // The middle of the lit pixels in the top three rows of the trace: the peak's flat top.
        const auto content = f.panel->contentBounds().toNearestInt();
        const auto lit = [&image] (int x, int y)
        { return image.getPixelAt (x, y).getBrightness() > 0.5f; };
        auto topRow = content.getY();
        while (topRow < content.getBottom() && ! [&]
                                               {
                for (int x = content.getX(); x < content.getRight(); ++x)
                    if (lit (x, topRow))
                        return true;
                return false; }())
            ++topRow;
        float sumX = 0.0f;
        int count = 0;
        for (int y = topRow; y < topRow + 3; ++y)
            for (int x = content.getX(); x < content.getRight(); ++x)
                if (lit (x, y))
                {
                    sumX += (float)x + 0.5f;
                    ++count;
                }
        ASSERT_GT (count, 0);
        const auto axisEndHz = (float)juce::jmin (c.rate / 2.0, 20000.0);
        EXPECT_NEAR (sumX / (float)count, frequencyToX (1000.0f, f.panel->contentBounds(), 20.0f, axisEndHz), 2.5f);
    }
}

TEST (SpectrumPanel, RepaintingWhatATickMarksGivesTheWholePicture)
{
    // The traces mark only the rows they cross, then and now (and the fill's last edge its columns); painting just
    // those over the last picture after every tick, as the window does, must give what painting everything gives:
    // a tone that rises, falls and moves, and noise that lifts the whole trace; both trace styles, even and odd
    // point counts, mid and side; and a frame whose levels are not finite.
    const auto& palette = theme::getPalette (0);
    const auto paintOver = [&palette] (juce::Image& screen, juce::Component& panel, const juce::RectangleList<int>& area)
    {
        juce::Graphics g (screen);
        g.reduceClipRegion (area);
        g.fillAll (palette.panelBase);
        panel.paintEntireComponent (g, true);
    };
    juce::AudioBuffer<float> programme (2, 0);
    const auto append = [&programme] (const juce::AudioBuffer<float>& part)
    {
        const auto start = programme.getNumSamples();
        programme.setSize (2, start + part.getNumSamples(), true);
        for (int c = 0; c < 2; ++c)
            programme.copyFrom (c, start, part, c, 0, part.getNumSamples());
    };
    append (sine (1000.0, -45.0, 0.3));
    append (sine (1000.0, -6.0, 0.3));
    append (sine (3000.0, -30.0, 0.3));
    append (sine (200.0, -60.0, 0.5));
    append (noise (3, -10.0, 0.5)); // last, so the whole trace stands clear of the bottom

    for (const auto width : { 700, 701 })
        for (const auto style : { Style::line, Style::filled })
            for (const auto channels : { Channels::stereo, Channels::midSide })
            {
                SCOPED_TRACE ("width " + juce::String (width) + ", style " + juce::String ((int)style) + ", channels " + juce::String ((int)channels));
                SpectrumFixture f (width, 300);
                f.setOption (spectrumOptions::style, style);
                f.setOption (spectrumOptions::channels, channels);
                const juce::RectangleList<int> everything (f.panel->getLocalBounds());
                juce::Image screen (juce::Image::ARGB, width, 300, true);
                paintOver (screen, *f.panel, everything);
                const auto repaintMarked = [&] (bool changed)
                {
                    if (! changed)
                        return;
                    juce::RectangleList<int> marked;
                    f.panel->addChangedArea (marked);
                    paintOver (screen, *f.panel, marked);
                };
                const auto expectWhole = [&] (const char* when)
                {
                    SCOPED_TRACE (when);
                    juce::Image whole (juce::Image::ARGB, width, 300, true);
                    paintOver (whole, *f.panel, everything);
                    EXPECT_EQ (differingPixels (screen, whole), 0);
                };
                for (int start = 0; start + samplesPerTick <= programme.getNumSamples(); start += samplesPerTick)
                {
                    f.panel->pushSamples (programme.getReadPointer (0, start), programme.getReadPointer (1, start), samplesPerTick);
                    f.panel->timerTick (tickSeconds);
                    repaintMarked (f.panel->contentChanged());
                }
                expectWhole ("after the programme");

                // Each alone: a NaN and an infinity each draw their point on the bottom.
                auto& levels = f.panel->analyser.outputs[0].levelsDb;
                for (const auto notFinite : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
                {
                    const auto kept = levels;
                    levels[levels.size() / 3] = notFinite;
                    levels[levels.size() / 3 + 1] = notFinite;
                    repaintMarked (true); // changed behind the tick's back
                    expectWhole ("with levels that are not finite");
                    levels = kept;
                    repaintMarked (true);
                }
            }
}

TEST (SpectrumPanel, AllocatesNothingOfItsOwnInASteadyTickOrPaint)
{
    // Case: style, colour, channels
    struct Case
    {
        const char* name;
        Style style;
        ColourChoice colour;
        Channels channels;
    };
    const Case cases[] = {
        { "filled by frequency", Style::filled, ColourChoice::byFrequency, Channels::stereo },
        { "line by level, mid and side", Style::line, ColourChoice::byLevel, Channels::midSide },
        { "bars in the accent colour", Style::bars, ColourChoice::accent, Channels::stereo },
        { "LED bars by level", Style::ledBars, ColourChoice::byLevel, Channels::stereo },
    };
    const auto programme = noise (5, -12.0, 1.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumFixture f;
        f.setOption (spectrumOptions::style, c.style);
        f.setOption (spectrumOptions::colour, c.colour);
        f.setOption (spectrumOptions::channels, c.channels);
        f.play (programme);
        int start = 0;
        const auto tick = [&]
        {
            f.panel->pushSamples (programme.getReadPointer (0, start), programme.getReadPointer (1, start), samplesPerTick);
            f.panel->timerTick (tickSeconds);
            start += samplesPerTick;
        };
        expectTicksAndPaintsAllocateNothing (*f.panel, tick, programme.getNumSamples() / samplesPerTick);
    }
}

TEST (SpectrumPanel, CostsTheRendererAFixedNumberOfAllocationsPerShapeWhateverTheBandOrPointCount)
{
    // The software renderer allocates once per shape it fills or image it draws, and three times for a shape that
    // shows a cached picture through a clip (the saved state, the clip's copy and the image's region). Measured
    // against a frame that draws nothing in the same panel node (its title costs the same), a frame must cost at
    // most its shapes, the same for 236 or 1186 points and 27 or 29 bands.
    struct Case
    {
        const char* name;
        Style style;
        size_t allocations;
    };
    constexpr size_t filled = 1, clipped = 3;
    const Case cases[] = {
        { "filled: side trace, glow, line and labels filled, the area through a clip", Style::filled, 4 * filled + clipped },
        { "LED bars: unlit, lit and peak segments through a clip, labels filled", Style::ledBars, 3 * clipped + filled },
    };
    class FrameOnly final : public Panel
    {
    public:
        using Panel::Panel;
        void paintContent (juce::Graphics&, juce::Rectangle<float>) override { }
    };
    const auto allocationsOfAFrame = [] (Panel& panel, juce::Graphics& g)
    {
        panel.paintEntireComponent (g, false);
        const ScopedAllocationCounter counter;
        panel.paintEntireComponent (g, false);
        return counter.count();
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<size_t> extra;
        for (const auto& [width, rate] : { std::pair { 250, 48000.0 }, std::pair { 1200, 48000.0 }, std::pair { 1200, 22050.0 } })
        {
            SpectrumFixture f (width, 260, rate);
            f.setOption (spectrumOptions::style, c.style);
            f.setOption (spectrumOptions::channels, Channels::midSide);
            f.play (noise (5, -12.0, 0.2, 2, rate));
            FrameOnly frameOnly (f.context, f.panel->node.createCopy());
            frameOnly.setBounds (f.panel->getBounds());

            juce::Image image (juce::Image::ARGB, width, 260, true);
            juce::Graphics g (image);
            extra.push_back (allocationsOfAFrame (*f.panel, g) - allocationsOfAFrame (frameOnly, g));
        }
        EXPECT_LE (extra[0], c.allocations);
        EXPECT_EQ (extra[0], extra[1]);
        EXPECT_EQ (extra[1], extra[2]);
    }
}
} // namespace velmora
