#include "panels/StereoPanel.h"

#include "processor/StateTree.h"
#include "support/AllocationCounter.h"
#include "support/MeterTestSupport.h"
#include "support/NullGraphicsContext.h"
#include "support/PanelTestSupport.h"
#include "support/Signals.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace velmora
{
namespace
{
    using stereoOptions::Display;

    constexpr float tickSeconds = 1.0f / 60.0f;
    constexpr int samplesPerTick = 800; // one 60 Hz tick at 48 kHz

    // A 300 x 200 panel: content (7, 19, 286, 176); the correlation bar spans x 10..244 at rows 185..191 with its
    // centre at x 127, and the value box is (247, 181, 46, 14).
    constexpr int panelWidth = 300, panelHeight = 200;
    constexpr int barCentreX = 127, barRow = 188;

    struct StereoFixture
    {
        explicit StereoFixture (Display display = Display::dots, GainChoice gain = GainChoice::automatic, int width = panelWidth, int height = panelHeight)
            : panel (std::make_unique<StereoPanel> (context, makePanelNode (PanelType::stereo, 1.0)))
        {
            panel->setOption (stereoOptions::display, display);
            panel->setOption (stereoOptions::gain, gain);
            panel->setBounds (0, 0, width, height);
        }

        /** Feeds left and right in 60 Hz ticks. */
        void feed (const std::vector<float>& left, const std::vector<float>& right, int perTick = samplesPerTick)
        {
            for (size_t start = 0; start < left.size(); start += (size_t)perTick)
            {
                const auto n = (int)std::min ((size_t)perTick, left.size() - start);
                panel->pushSamples (left.data() + start, right.data() + start, n);
                panel->timerTick (tickSeconds);
            }
        }

        juce::Image snapshot() { return panel->createComponentSnapshot ({ panelWidth, panelHeight }); }

        PanelContext context;
        std::unique_ptr<StereoPanel> panel;
    };

    std::vector<float> channel (const juce::AudioBuffer<float>& buffer, int ch, float gain = 1.0f)
    {
        std::vector<float> v ((size_t)buffer.getNumSamples());
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = gain * buffer.getSample (ch, (int)i);
        return v;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** Whether any pixel of the area is close to colour. */
    bool showsColour (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (near (image.getPixelAt (x, y), colour, tolerance))
                    return true;
        return false;
    }

    int litPixels (const juce::Image& image)
    {
        int lit = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                lit += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return lit;
    }
} // namespace

TEST (StereoPanel, CorrelationFollowsTheChannelsAndNegativeReadsInRed)
{
    const auto tone = test::sine (440.0, -6.0, 0.5);
    struct Case
    {
        const char* name;
        float rightGain; // right = rightGain x left
        bool signal;
        float correlation;
    };
    const Case cases[] = {
        { "identical channels", 1.0f, true, 1.0f },
        { "right = -left", -1.0f, true, -1.0f },
        { "only the left channel carries signal", 0.0f, false, 0.0f },
    };
    const auto red = theme::warningRed;
    const juce::Rectangle<int> valueBox (247, 181, 46, 14);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StereoFixture f;
        const auto fresh = f.snapshot();
        f.feed (channel (tone, 0), channel (tone, 0, c.rightGain));
        EXPECT_EQ (f.panel->hasCorrelationSignal(), c.signal);
        EXPECT_NEAR (f.panel->getCorrelation(), c.correlation, 1.0e-3f);

        const auto image = f.snapshot();
        const auto towardsPlusOne = image.getPixelAt (barCentreX + 60, barRow);
        const auto towardsMinusOne = image.getPixelAt (barCentreX - 60, barRow);
        if (c.correlation > 0.5f)
        {
            EXPECT_TRUE (near (towardsPlusOne, theme::rampColourAt (theme::getPalette (0), 1.0f), 2));
        }
        if (c.correlation < -0.5f)
        {
            EXPECT_TRUE (near (towardsMinusOne, red, 2)) << "the span of a negative correlation is red";
            EXPECT_TRUE (showsColour (image, valueBox, red, 24)) << "so is its value";
        }
        else
            EXPECT_FALSE (showsColour (image, valueBox, red, 60));
        if (! c.signal)
        {
            EXPECT_EQ (towardsPlusOne, fresh.getPixelAt (barCentreX + 60, barRow)) << "no indicator without signal";
            EXPECT_EQ (towardsMinusOne, fresh.getPixelAt (barCentreX - 60, barRow));
        }
    }
}

TEST (StereoPanel, FlowerFoldsMonoUpwardsAndAntiPhaseIntoTheOutermostSectors)
{
    const auto tone = test::sine (440.0, -6.0, 0.25);
    struct Case
    {
        const char* name;
        float rightGain;
        std::vector<int> sectors; // the only sectors that grow
    };
    const Case cases[] = {
        { "identical channels point straight up", 1.0f, { 36 } },
        { "right = -left lies on the horizontal, both ends", -1.0f, { 0, 71 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StereoFixture f (Display::flower);
        f.feed (channel (tone, 0), channel (tone, 0, c.rightGain));
        const auto& petals = f.panel->getPetals();
        for (int i = 0; i < StereoPanel::numPetals; ++i)
        {
            const bool expected = std::find (c.sectors.begin(), c.sectors.end(), i) != c.sectors.end();
            if (expected)
                EXPECT_GT (petals[(size_t)i], 0.2f) << "sector " << i;
            else
                EXPECT_EQ (petals[(size_t)i], 0.0f) << "sector " << i;
        }
    }
}

TEST (StereoPanel, PairsBeyondTheBufferAreMeasuredButNotPlotted)
{
    // One tick of 40000 pairs: 32768 silent ones are plotted at the centre, the loud mono rest only measured.
    constexpr int total = 40000;
    std::vector<float> samples ((size_t)total, 0.0f);
    std::fill (samples.begin() + StereoPanel::maxPendingPairs, samples.end(), 0.5f);
    StereoFixture f (Display::dots, GainChoice::fixed);
    f.panel->pushSamples (samples.data(), samples.data(), total);
    f.panel->timerTick (tickSeconds);

    EXPECT_TRUE (f.panel->hasCorrelationSignal()) << "the excess counts in the correlation";
    EXPECT_NEAR (f.panel->getCorrelation(), 1.0f, 1.0e-3f);

    // Fixed gain: a mono 0.5 lands 0.475 x half above the centre.
    const auto& picture = f.panel->getPicture();
    const auto half = picture.getWidth() / 2;
    EXPECT_GT (picture.getPixelAt (half, half).getAlpha(), 0) << "the buffered pairs are plotted";
    EXPECT_EQ (picture.getPixelAt (half, (int)(half - 0.475 * half)).getAlpha(), 0) << "the excess is not";
}

TEST (StereoPanel, PlotIsAtLeastEightPixelsAndItsBorderTakesNoDots)
{
    {
        StereoFixture tiny (Display::dots, GainChoice::automatic, 20, 40);
        tiny.feed ({ 0.1f }, { 0.1f });
        EXPECT_EQ (tiny.panel->getPicture().getWidth(), 8);
        EXPECT_EQ (tiny.panel->getPicture().getHeight(), 8);
    }

    // Fixed gain puts a pair R = -L at x = 2 x 0.7071 x R x scale + half on the centre row.
    struct Case
    {
        const char* name;
        double column; // x in cells
        bool fromRight; // column counted back from the right edge
        bool plotted;
    };
    const Case cases[] = {
        { "left border", 0.5, false, false },
        { "right border", 0.5, true, false },
        { "second column", 1.5, false, true },
        { "last but one column", 1.5, true, true },
    };
    for (const auto display : { Display::dots, Display::lines })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (display == Display::dots ? " (dots)" : " (lines)"));
            StereoFixture f (display, GainChoice::fixed);
            f.feed ({ 10.0f }, { 10.0f }); // far outside: builds the picture to learn its size
            const auto size = f.panel->getPicture().getWidth();
            ASSERT_EQ (litPixels (f.panel->getPicture()), 0);
            const auto half = size / 2;
            const auto scale = half * 0.95 / 1.4142;
            const auto x = c.fromRight ? size - c.column : c.column;
            const auto right = (float)((x - half) / (2.0 * 0.7071 * scale));
            // Lines need two pairs; both at the same place deposit one step there.
            f.feed ({ -right, -right }, { right, right });
            EXPECT_EQ (litPixels (f.panel->getPicture()) > 0, c.plotted);
        }
}

TEST (StereoPanel, LinesStartAfreshEveryTick)
{
    // One pair per tick, far left then far right: within a tick there is nothing to join.
    for (const auto display : { Display::dots, Display::lines })
    {
        SCOPED_TRACE (display == Display::dots ? "dots plot every pair" : "lines join none across ticks");
        StereoFixture f (display, GainChoice::fixed);
        for (int i = 0; i < 6; ++i)
            f.feed ({ i % 2 == 0 ? 0.5f : -0.5f }, { i % 2 == 0 ? -0.5f : 0.5f });
        EXPECT_EQ (litPixels (f.panel->getPicture()) > 0, display == Display::dots);
    }
}

TEST (StereoPanel, RecolouringOnlyWhereTheCloudIsGivesTheWholePicture)
{
    // A tick recolours only the cells that showed or that new pairs reached: the others only fade, and a faded
    // transparent cell stays transparent. A panel made to recolour every cell on its last tick (its palette changed
    // and changed back) must hold the same picture, after a cloud that swings between four directions and fades.
    const auto noise = test::noise (11, -8.0, 2.0);
    const auto left = channel (noise, 0);
    constexpr float rightGains[] = { 1.0f, -1.0f, 0.15f, -0.6f };
    for (const auto display : { Display::dots, Display::lines })
    {
        SCOPED_TRACE (display == Display::dots ? "dots" : "lines");
        StereoFixture partial (display), whole (display);
        constexpr int ticks = 100;
        for (int t = 0; t < ticks; ++t)
        {
            const auto start = (size_t)t * (size_t)samplesPerTick;
            const std::vector<float> l (left.begin() + (long)start, left.begin() + (long)start + samplesPerTick);
            std::vector<float> r (l);
            for (auto& v : r)
                v *= rightGains[(t / 12) % 4];
            whole.context.palette = t == ticks - 2 ? 3 : 0;
            partial.feed (l, r);
            whole.feed (l, r);
        }
        EXPECT_GT (litPixels (partial.panel->getPicture()), 50);
        EXPECT_EQ (test::differingPixels (partial.panel->getPicture(), whole.panel->getPicture()), 0);
    }
}

TEST (StereoPanel, SteadyTicksAndFramesAllocateNothing)
{
    const auto noise = test::noise (7, -6.0, 1.0);
    const auto left = channel (noise, 0);
    const auto right = channel (noise, 0, 0.8f); // a steady +1.00, so the read-out text stays the same
    std::vector<float> burst ((size_t)40000, 0.25f);
    for (const auto display : { Display::dots, Display::lines, Display::flower })
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String ("display ") + juce::String ((int)display) + " at scale " + juce::String (scale));
            StereoFixture f (display);
            test::RecordingPanel empty (f.context, makePanelNode (PanelType::stereo, 1.0));
            empty.setOption (stereoOptions::display, display);
            empty.setBounds (0, 0, panelWidth, panelHeight);
            const auto warm = [&] (int ticks)
            {
                for (int i = 0; i < ticks; ++i)
                {
                    f.panel->pushSamples (left.data() + i * samplesPerTick, right.data() + i * samplesPerTick, samplesPerTick);
                    f.panel->timerTick (tickSeconds);
                    test::allocationsOfPaint (*f.panel, scale);
                }
            };
            warm (30);
            {
                test::ScopedAllocationCounter counter;
                f.panel->pushSamples (left.data(), right.data(), samplesPerTick);
                f.panel->pushSamples (burst.data(), burst.data(), (int)burst.size());
                f.panel->timerTick (tickSeconds);
                EXPECT_EQ (counter.count(), 0u) << "tick";
            }
            warm (2);
            test::allocationsOfPaint (empty, scale);
            if (test::paintsAllocateNothingAt (scale))
            {
                EXPECT_EQ (test::allocationsOfPaint (*f.panel, scale), test::allocationsOfPaint (empty, scale))
                    << "a frame allocates nothing beyond the panel frame's own drawing";
            }
        }
}
} // namespace velmora
