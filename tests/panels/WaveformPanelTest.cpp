#include "panels/WaveformPanel.h"

#include "panels/PanelHelpers.h"
#include "processor/StateTree.h"
#include "support/MeterTestSupport.h"
#include "support/PanelTestSupport.h"
#include "support/Signals.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    using waveformOptions::Layout;
    using waveformOptions::TimeSpan;

    constexpr int frameMargins = 14; // content width = panel width - 14
    constexpr int contentLeft = 7, contentTop = 19;

    struct WaveformFixture
    {
        WaveformFixture (int width, int height, TimeSpan span = TimeSpan::seconds4, double rate = test::testRate)
            : panel (std::make_unique<WaveformPanel> (context, makePanelNode (PanelType::waveform, 1.0)))
        {
            context.sampleRate = rate;
            panel->setOption (waveformOptions::timeSpan, span);
            panel->setBounds (0, 0, width, height);
        }

        /** Feeds the buffer in ticks of perTick frames (one empty tick for an empty buffer), painting after each
            tick at paintScale when it is given. */
        void feed (const juce::AudioBuffer<float>& buffer, int perTick = 800, float paintScale = 0.0f)
        {
            const auto right = buffer.getNumChannels() > 1 ? 1 : 0;
            int start = 0;
            do
            {
                const auto n = std::min (perTick, buffer.getNumSamples() - start);
                const float none = 0.0f;
                panel->pushSamples (n > 0 ? buffer.getReadPointer (0, start) : &none, n > 0 ? buffer.getReadPointer (right, start) : &none, n);
                panel->timerTick (1.0f / 60.0f);
                if (paintScale > 0.0f)
                    snapshot (paintScale);
                start += n;
            } while (start < buffer.getNumSamples());
        }

        /** The same panel with its ring built but no column yet: the body, the centre lines and the marker. */
        juce::Image blank()
        {
            WaveformPanel empty (context, panel->node.createCopy());
            empty.setBounds (panel->getBounds());
            const float none = 0.0f;
            empty.pushSamples (&none, &none, 0);
            return empty.createComponentSnapshot (empty.getLocalBounds());
        }

        juce::Image snapshot (float scale = 1.0f) { return panel->createComponentSnapshot (panel->getLocalBounds(), true, scale); }

        int contentWidth() const { return panel->getWidth() - frameMargins; }
        int centreRow() const { return contentTop + (panel->getHeight() - 24) / 2; }

        PanelContext context;
        std::unique_ptr<WaveformPanel> panel;
    };

    juce::AudioBuffer<float> constant (float value, int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, samples);
        return buffer;
    }

    bool differs (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) > tolerance || std::abs (a.getGreen() - b.getGreen()) > tolerance
            || std::abs (a.getBlue() - b.getBlue()) > tolerance;
    }

    /** Content columns in [from, to) whose pixel in row differs from the same row of a panel with no columns. */
    int litColumns (const juce::Image& image, const juce::Image& blank, int row, int from, int to)
    {
        int lit = 0;
        for (int x = from; x < to; ++x)
            lit += differs (image.getPixelAt (x, row), blank.getPixelAt (x, row)) ? 1 : 0;
        return lit;
    }

    std::complex<double> response (const Biquad& q, double frequencyHz, double rate)
    {
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * frequencyHz / rate);
        return (q.b0 + q.b1 * z + q.b2 * z * z) / (1.0 + q.a1 * z + q.a2 * z * z);
    }
} // namespace

TEST (WaveformPanel, AColumnCoversSpanTimesRateOverTheWidth)
{
    struct Case
    {
        const char* name;
        double rate;
        int samplesPerColumn; // "4 s" over 600 columns
    };
    const Case cases[] = {
        { "48 kHz", 48000.0, 320 },
        { "44.1 kHz", 44100.0, 294 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WaveformFixture f (600 + frameMargins, 124, TimeSpan::seconds4, c.rate);
        const auto blank = f.blank();
        const auto right = contentLeft + f.contentWidth() - 1; // the newest column lies under the present marker
        f.feed (constant (0.5f, 10 * c.samplesPerColumn - 1));
        EXPECT_EQ (litColumns (f.snapshot(), blank, f.centreRow(), contentLeft, right), 8) << "nine columns complete";
        f.feed (constant (0.5f, 1));
        EXPECT_EQ (litColumns (f.snapshot(), blank, f.centreRow(), contentLeft, right), 9) << "the tenth completes";
    }
}

TEST (WaveformPanel, ColoursByTheBandBalanceOfEachColumn)
{
    // 200 columns over "2 s" at 48 kHz: 480 samples a column, one period of 100 Hz and a hundred of 10 kHz, so each
    // column's band powers are the filters' steady responses. A peak of 1/3 leaves the brightness unchanged.
    constexpr double rate = 48000.0;
    const auto& palette = theme::getPalette (0);
    const auto low = lowPassBiquad (200.0, rate);
    const auto high = highPassBiquad (2000.0, rate);
    const auto expectedMix = [&] (double frequencyHz)
    {
        const auto lo = response (low, frequencyHz, rate);
        const auto hi = response (high, frequencyHz, rate);
        const double weights[] = { std::norm (lo), 3.5 * std::norm (1.0 - lo - hi), 14.0 * std::norm (hi) };
        const juce::Colour accents[] = { palette.accent1, palette.accent2, palette.accent3 };
        double r = 0.0, g = 0.0, b = 0.0, total = weights[0] + weights[1] + weights[2];
        for (int i = 0; i < 3; ++i)
        {
            r += weights[i] * accents[i].getRed();
            g += weights[i] * accents[i].getGreen();
            b += weights[i] * accents[i].getBlue();
        }
        return juce::Colour ((juce::uint8) (r / total), (juce::uint8) (g / total), (juce::uint8) (b / total));
    };

    struct Case
    {
        const char* name;
        double frequencyHz;
        double lowShareFrom, lowShareTo; // accent1's share of the mix
    };
    // The mid band keeps most of a 100 Hz tone's energy after its 3.5x weight: the mix is about a third accent1.
    const Case cases[] = {
        { "100 Hz: one third accent1, two thirds accent2", 100.0, 0.3, 0.4 },
        { "10 kHz: almost all accent3", 10000.0, 0.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto lo = std::norm (response (low, c.frequencyHz, rate));
        const auto hi = response (high, c.frequencyHz, rate);
        const auto share = lo / (lo + 3.5 * std::norm (1.0 - response (low, c.frequencyHz, rate) - hi) + 14.0 * std::norm (hi));
        EXPECT_GT (share, c.lowShareFrom);
        EXPECT_LT (share, c.lowShareTo);

        WaveformFixture f (200 + frameMargins, 124, TimeSpan::seconds2);
        f.feed (test::sine (c.frequencyHz, 20.0 * std::log10 (1.0 / 3.0), 1.0));
        // The RMS band at the centre: the mix brightened, opaque.
        const auto probe = f.snapshot().getPixelAt (contentLeft + f.contentWidth() - 2, f.centreRow());
        const auto expected = expectedMix (c.frequencyHz).brighter (0.35f);
        EXPECT_FALSE (differs (probe, expected, 3)) << probe.toDisplayString (false) << " vs " << expected.toDisplayString (false);
    }

    {
        SCOPED_TRACE ("silence: accent2 at half brightness, then x 0.75, as a one-pixel mark at alpha 0.55");
        WaveformFixture f (200 + frameMargins, 124, TimeSpan::seconds2);
        f.feed (test::silence (1.0));
        const auto image = f.snapshot();
        const auto background = image.getPixelAt (contentLeft + 2, f.centreRow()); // no column there yet
        const auto colour = palette.accent2.withMultipliedBrightness (0.5f).withMultipliedBrightness (0.75f);
        const auto probe = image.getPixelAt (contentLeft + f.contentWidth() - 2, f.centreRow());
        EXPECT_FALSE (differs (probe, background.overlaidWith (colour.withAlpha (0.55f)), 2));
        EXPECT_EQ (image.getPixelAt (contentLeft + f.contentWidth() - 2, f.centreRow() - 1), image.getPixelAt (contentLeft + 2, f.centreRow() - 1));
    }
}

TEST (WaveformPanel, WideningDiscardsTheHistoryAndAPaletteChangeKeepsIt)
{
    WaveformFixture f (300, 124);
    const auto right = contentLeft + f.contentWidth() - 1;
    f.feed (test::sine (220.0, -6.0, 2.0));
    const auto before = litColumns (f.snapshot(), f.blank(), f.centreRow(), contentLeft, right);
    EXPECT_GT (before, 100);

    f.context.palette = 4;
    f.feed (constant (0.0f, 0));
    EXPECT_EQ (litColumns (f.snapshot(), f.blank(), f.centreRow(), contentLeft, right), before);

    f.panel->setBounds (0, 0, 301, 124);
    f.feed (constant (0.0f, 0));
    EXPECT_EQ (litColumns (f.snapshot(), f.blank(), f.centreRow(), contentLeft, right + 1), 0);
}

TEST (WaveformPanel, ANarrowPanelKeepsEightColumnsAndDrawsOnlyItsWidth)
{
    // Content 5 pixels wide: 8 columns of 24000 samples at "4 s". Six complete columns fill the five shown; a ring
    // of only five columns (38400 samples each) would complete three.
    WaveformFixture f (5 + frameMargins, 124);
    const auto blank = f.blank();
    f.feed (constant (0.5f, 6 * 24000), 4000);
    const auto image = f.snapshot();
    EXPECT_EQ (litColumns (image, blank, f.centreRow(), contentLeft, contentLeft + 5), 5);
    EXPECT_EQ (litColumns (image, blank, f.centreRow(), 0, contentLeft), 0) << "nothing left of the content";
}

TEST (WaveformPanel, ScrollingPictureMatchesAFreshDrawing)
{
    // Painting after every tick moves the cached picture and draws only new columns; a panel painted once at the
    // end draws every column afresh. Both must show the same picture.
    auto programme = test::noise (3, -12.0, 2.5);
    const auto tone = test::sine (90.0, -8.0, 2.5);
    for (int ch = 0; ch < 2; ++ch)
        programme.addFrom (ch, 0, tone, ch, 0, tone.getNumSamples());
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
        for (const auto layout : { Layout::mono, Layout::stereoSplit })
        {
            SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + ", layout " + juce::String ((int)layout));
            WaveformFixture scrolled (260, 124, TimeSpan::seconds2), fresh (260, 124, TimeSpan::seconds2);
            scrolled.panel->setOption (waveformOptions::layout, layout);
            fresh.panel->setOption (waveformOptions::layout, layout);
            scrolled.feed (programme, 800, scale);
            fresh.feed (programme);
            EXPECT_EQ (test::differingPixels (scrolled.snapshot (scale), fresh.snapshot (scale)), 0);
        }
}

TEST (WaveformPanel, AComposedPictureCoversItsAreaWithWhatTheBlendedOneShows)
{
    // Where the window composes the frames, the panel keeps its picture composed over the frame and the centre
    // lines and claims that area as opaque, so the window paints nothing under it. Painted so, with something
    // else under the claimed area, the panel must look exactly as when it blends its picture over its own frame.
    auto programme = test::noise (5, -10.0, 1.5);
    for (const auto scale : { 1.0f, 2.0f, 3.0f })
        for (const auto layout : { Layout::mono, Layout::stereoSplit, Layout::mirrored })
        {
            SCOPED_TRACE (juce::String ("scale ") + juce::String (scale) + ", layout " + juce::String ((int)layout));
            WaveformFixture composed (200, 110, TimeSpan::seconds2), blended (200, 110, TimeSpan::seconds2);
            composed.panel->setFrameDrawnByParent (true);
            for (auto* fixture : { &composed, &blended })
            {
                fixture->panel->setOption (waveformOptions::layout, layout);
                fixture->feed (programme, 800, scale);
            }
            const auto opaque = composed.panel->getOpaqueArea (scale);
            EXPECT_EQ (opaque.getRight(), 200 - contentLeft);
            EXPECT_GT (opaque.getWidth(), 100);
            EXPECT_TRUE (blended.panel->getOpaqueArea (scale).isEmpty());

            const auto window = test::paintOverClaimedArea (*composed.panel, scale);
            EXPECT_EQ (test::differingPixels (window, blended.snapshot (scale)), 0);

            // A repaint of the title strip alone (an expose, a hover) paints no content, so nothing the window
            // leaves to the panel may lie in it: with or without something else under the claimed area, the same.
            const auto paintStrip = [&] (bool markClaimedArea)
            {
                juce::Image strip (juce::Image::ARGB, window.getWidth(), window.getHeight(), true);
                juce::Graphics g (strip);
                g.drawImageAt (composed.panel->getFrameImage (scale), 0, 0);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.reduceClipRegion (0, 0, 200, contentTop);
                if (markClaimedArea)
                {
                    g.setColour (juce::Colours::magenta);
                    g.fillRect (composed.panel->getOpaqueArea (scale));
                }
                composed.panel->paintEntireComponent (g, true);
                return strip;
            };
            EXPECT_EQ (test::differingPixels (paintStrip (true), paintStrip (false)), 0);
        }
    // At a fractional scale the frame is a resampled picture: the panel blends as before and claims nothing.
    WaveformFixture fractional (200, 110, TimeSpan::seconds2);
    fractional.panel->setFrameDrawnByParent (true);
    fractional.feed (programme, 800, 1.5f);
    EXPECT_TRUE (fractional.panel->getOpaqueArea (1.5f).isEmpty());
}

TEST (WaveformPanel, SteadyTicksAndFramesAllocateNothing)
{
    const auto programme = test::noise (5, -6.0, 2.0);
    for (const auto scale : { 1.0f, 2.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        WaveformFixture f (700, 300);
        test::RecordingPanel empty (f.context, makePanelNode (PanelType::waveform, 1.0));
        empty.setBounds (f.panel->getBounds());
        int position = 0;
        // The frame after the counted tick draws its new columns.
        const auto tick = [&]
        {
            f.panel->pushSamples (programme.getReadPointer (0, position), programme.getReadPointer (1, position), 800);
            f.panel->timerTick (1.0f / 60.0f);
            position += 800;
        };
        test::expectSteadyFramesAllocateNothing (*f.panel, empty, scale, tick);
    }
}
} // namespace velmora
