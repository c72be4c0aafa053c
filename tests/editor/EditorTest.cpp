#include "editor/Editor.h"

#include "processor/StateTree.h"
#include "support/AllocationCounter.h"
#include "support/NullGraphicsContext.h"
#include "support/PanelTestSupport.h"
#include "support/Pictures.h"
#include "support/Signals.h"
#include "support/StateChunks.h"
#include "theme/Palettes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

namespace velmora
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int samplesPerTick = 800; // 60 Hz at 48 kHz
    constexpr float tickSeconds = 1.0f / 60.0f;

    using test::makeRecordingPanel;

    test::RecordingPanel& recording (const Editor& editor, size_t index)
    {
        return dynamic_cast<test::RecordingPanel&> (*editor.getPanels()[index]);
    }

    /** Processes one tick's worth of a stereo 1 kHz sine; amplitude 0 gives silence. */
    void processTick (Processor& processor, float amplitude, int tickIndex)
    {
        auto buffer = test::sineBlock (1000.0, amplitude, samplesPerTick, (juce::int64)tickIndex * samplesPerTick, 2, sampleRate);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    juce::Button* findButton (Editor& editor, const juce::String& name)
    {
        for (auto* child : editor.getChildren())
            if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getName() == name)
                return button;
        return nullptr;
    }

    /** A project the host restores: panels, a palette and a size unlike the editor's own arrangement. */
    juce::ValueTree projectArrangement()
    {
        auto restored = test::stateWithPanels ({ PanelType::oscilloscope, PanelType::history }, 900, 400);
        restored.setProperty (ids::palette, 4, nullptr);
        return restored;
    }

    void expectShowsTheProject (const Processor& processor, const Editor& editor)
    {
        EXPECT_TRUE (processor.copyState().isEquivalentTo (sanitiseState (projectArrangement()))) << processor.copyState().toXmlString();
        EXPECT_TRUE (editor.getWorkingState().isEquivalentTo (processor.copyState()));
        ASSERT_EQ (editor.getPanels().size(), 2u);
        EXPECT_EQ (editor.getPanels()[0]->getType(), PanelType::oscilloscope);
        EXPECT_EQ (editor.getPanels()[1]->getType(), PanelType::history);
        EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 400));
    }
} // namespace

TEST (EditorWindow, OpensAtTheStoredSizeResizableWithinItsLimitsAndCommitsTheSize)
{
    Processor processor;
    Editor editor (processor);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1280, 260));
    EXPECT_TRUE (editor.isResizable());
    const auto* limits = editor.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (juce::Rectangle<int> (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(), limits->getMaximumHeight()),
        juce::Rectangle<int> (420, 130, 3200, 1600));
    EXPECT_EQ (editor.getPanels().size(), 5u);

    editor.setSize (900, 400);
    const auto committed = processor.copyState();
    EXPECT_EQ ((int)committed.getProperty (ids::width), 900);
    EXPECT_EQ ((int)committed.getProperty (ids::height), 400);
}

TEST (EditorWindow, HeaderButtonsKeepTheirWidthsDownToTheNarrowestWindow)
{
    Processor processor;
    Editor editor (processor);
    for (const auto width : { 420, 1280, 3200 })
    {
        SCOPED_TRACE (width);
        editor.setSize (width, 260);
        auto* view = findButton (editor, "VIEW");
        auto* palette = findButton (editor, "Palette");
        auto* add = findButton (editor, "+ PANEL");
        ASSERT_TRUE (view != nullptr && palette != nullptr && add != nullptr);
        EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (width - 60, 5, 54, 20));
        EXPECT_EQ (palette->getBounds(), juce::Rectangle<int> (width - 214, 5, 148, 20));
        EXPECT_EQ (add->getBounds(), juce::Rectangle<int> (width - 292, 5, 72, 20));
        EXPECT_EQ (add->getTooltip(), "Add a meter panel");
    }
}

TEST (EditorWindow, PaintsHeaderAndPanelsSmallLargeAndAtScaleTwo)
{
    struct Case
    {
        int width, height;
        float scale;
    };
    constexpr Case cases[] = { { 420, 130, 1.0f }, { 1280, 260, 2.0f }, { 3200, 1600, 1.0f }, { 701, 301, 1.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " @" + juce::String (c.scale));
        Processor processor;
        Editor editor (processor);
        editor.setSize (c.width, c.height);
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, c.scale);
        const auto s = [&] (int v)
        { return juce::roundToInt ((float)v * c.scale); };

        EXPECT_GT (test::countBrightPixels (image, { s (50), s (8), s (70), s (14) }), 10) << "the title";
        EXPECT_GT (image.getPixelAt (s (36), s (19)).getSaturation(), 0.3f) << "the logo";
        const auto firstPanel = editor.getPanels().front()->getBounds();
        EXPECT_NE (image.getPixelAt (s (firstPanel.getCentreX()), s (firstPanel.getBottom() - 3)),
            image.getPixelAt (s (firstPanel.getCentreX()), s (firstPanel.getBottom() + 3)))
            << "the panel body differs from the background";

        // The window says it is opaque, so a host paints nothing under it: every pixel must be covered.
        juce::Image clear (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        {
            juce::Graphics g (clear);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            editor.paintEntireComponent (g, true);
        }
        int uncovered = 0;
        for (int y = 0; y < clear.getHeight(); ++y)
            for (int x = 0; x < clear.getWidth(); ++x)
                uncovered += clear.getPixelAt (x, y).getAlpha() != 255 ? 1 : 0;
        EXPECT_TRUE (editor.isOpaque());
        EXPECT_EQ (uncovered, 0);
    }
}

TEST (EditorWindow, PanelBodiesShowTheirFramePicturePixelForPixel)
{
    // The window copies or fills each panel's body from its composed picture; below the title strip and away from
    // the rounded sides every pixel must be the panel's own frame picture, in every palette and at scale 1 and 2.
    for (int paletteIndex = 0; paletteIndex < numPalettes; ++paletteIndex)
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String ("palette ") + juce::String (paletteIndex) + " @" + juce::String (scale));
            Processor processor;
            auto state = test::stateWithPanels ({ PanelType::loudness, PanelType::spectrum, PanelType::stereo }, 900, 300);
            state.setProperty (ids::palette, paletteIndex, nullptr);
            processor.replaceState (state, true);
            Editor editor (processor, makeRecordingPanel);
            const auto window = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
            int differing = 0, compared = 0;
            for (const auto& panel : editor.getPanels())
            {
                const auto& frame = panel->getFrameImage (scale);
                const auto origin = (panel->getPosition().toFloat() * scale).roundToInt();
                const auto side = (int)std::ceil (10.0f * scale);
                for (int y = (int)std::ceil (22.0f * scale); y < frame.getHeight(); ++y)
                    for (int x = side; x < frame.getWidth() - side; ++x, ++compared)
                        differing += window.getPixelAt (origin.x + x, origin.y + y) != frame.getPixelAt (x, y) ? 1 : 0;
            }
            EXPECT_GT (compared, 100000);
            EXPECT_EQ (differing, 0);
        }
}

TEST (EditorWindow, WithoutPanelsShowsTheHintAndKeepsTicking)
{
    Processor processor;
    processor.replaceState (test::stateWithPanels ({}, 1280, 260), false);
    Editor editor (processor);
    EXPECT_TRUE (editor.getPanels().empty());
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
    EXPECT_GT (test::countBrightPixels (image, { 540, 130, 200, 30 }), 20);

    processTick (processor, 0.5f, 0);
    editor.tick (tickSeconds);
    EXPECT_EQ (processor.getNumSamplesWaiting(), 0) << "the ring is drained even with no panel to feed";
}

TEST (EditorRefresh, EveryPanelGetsSamplesThenATickEvenWhenNothingArrives)
{
    Processor processor;
    processor.prepareToPlay (sampleRate, samplesPerTick);
    Editor editor (processor, makeRecordingPanel);

    editor.tick (tickSeconds);
    for (size_t i = 0; i < editor.getPanels().size(); ++i)
    {
        const auto& panel = recording (editor, i);
        EXPECT_EQ (panel.pushCalls, 1);
        EXPECT_EQ (panel.lastCount, 0);
        EXPECT_EQ (panel.ticks, 1);
        EXPECT_TRUE (panel.pushedBeforeTick);
    }

    // A ramp shows where the drained samples start: at the oldest unread one.
    juce::AudioBuffer<float> ramp (2, 3 * samplesPerTick);
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            ramp.setSample (ch, i, 1.0e-4f * (float)(i + 1));
    juce::MidiBuffer midi;
    processor.processBlock (ramp, midi);
    editor.tick (tickSeconds);
    for (size_t i = 0; i < editor.getPanels().size(); ++i)
    {
        EXPECT_EQ (recording (editor, i).lastCount, 3 * samplesPerTick);
        EXPECT_FLOAT_EQ (recording (editor, i).firstLeft, 1.0e-4f);
    }
}

TEST (EditorRefresh, TickLengthIsClampedToAMillisecondToATenthOfASecond)
{
    struct Case
    {
        const char* name;
        float dtSeconds, expected;
    };
    constexpr Case cases[] = {
        { "a long stall passes one tenth", 5.0f, 0.1f },
        { "two ticks in one millisecond pass one millisecond", 0.0f, 0.001f },
        { "a clock that went backwards", -0.5f, 0.001f },
        { "an ordinary frame passes unchanged", 0.02f, 0.02f },
    };
    Processor processor;
    Editor editor (processor, makeRecordingPanel);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor.tick (c.dtSeconds);
        EXPECT_FLOAT_EQ (recording (editor, 0).lastDt, c.expected);
    }
}

TEST (EditorRefresh, GlowFollowsLoudnessAndFadesToZeroInSilence)
{
    Processor processor;
    processor.prepareToPlay (sampleRate, samplesPerTick);
    Editor editor (processor);
    const auto panel = editor.getPanels().front()->getBounds();
    const auto probe = [&]
    { return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (panel.getX() - 2, panel.getCentreY()); };

    int tickIndex = 0;
    for (; tickIndex < 60; ++tickIndex)
    {
        processTick (processor, 0.5f, tickIndex);
        editor.tick (tickSeconds);
    }
    EXPECT_GT (editor.getGlowLevel(), 0.5f);
    const auto glowing = probe();

    for (int i = 0; i < 120; ++i, ++tickIndex)
    {
        processTick (processor, 0.0f, tickIndex);
        editor.tick (tickSeconds);
    }
    EXPECT_LT (editor.getGlowLevel(), 0.01f);
    EXPECT_GT (glowing.getRed(), probe().getRed() + 5) << "the ring around the panel fades with the glow";
}

TEST (EditorRefresh, RestoredStateRebuildsThePanelsAndAppliesItsSizeWithinOneTick)
{
    Processor processor;
    Editor editor (processor, makeRecordingPanel);
    ASSERT_EQ (editor.getPanels().size(), 5u);

    auto restored = test::stateWithPanels ({ PanelType::oscilloscope, PanelType::history }, 900, 400);
    restored.setProperty (ids::palette, 4, nullptr);
    const auto chunk = test::savedChunkOf (restored);
    processor.setStateInformation (chunk.getData(), (int)chunk.getSize());

    editor.tick (tickSeconds);
    ASSERT_EQ (editor.getPanels().size(), 2u);
    EXPECT_EQ (editor.getPanels()[0]->getType(), PanelType::oscilloscope);
    EXPECT_EQ (editor.getPanels()[1]->getType(), PanelType::history);
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 900, 400));
    EXPECT_EQ ((int)editor.getWorkingState().getProperty (ids::palette), 4);
    EXPECT_EQ (recording (editor, 0).ticks, 1) << "the rebuilt panels are fed on the same tick";
    EXPECT_TRUE (processor.copyState().isEquivalentTo (editor.getWorkingState()));
}

TEST (EditorRefresh, AHostRestoreBeforeTheNextTickWinsOverAnEditorCommit)
{
    struct Case
    {
        const char* name;
        std::function<void (Editor&)> commit;
    };
    const Case cases[] = {
        { "a window resize", [] (Editor& editor)
            { editor.setSize (1000, 300); } },
        { "a divider release", [] (Editor& editor)
            {
                const auto gap = editor.getDividers()[0].area.getCentre();
                editor.mouseDown (test::mouseAt (editor, gap, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), gap));
                editor.mouseDrag (test::mouseAt (editor, gap.translated (30.0f, 0.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), gap));
                editor.mouseUp (test::mouseAt (editor, gap.translated (30.0f, 0.0f), juce::ModifierKeys(), gap));
            } },
        { "a panel option", [] (Editor& editor)
            { editor.getPanels()[0]->handleOptionsMenuResult (Panel::firstOptionItemId + 1); } },
        { "a palette choice", [] (Editor& editor)
            { editor.handleHeaderMenuResult (HeaderMenu::palette, 3); } },
        { "an added panel", [] (Editor& editor)
            { editor.handleHeaderMenuResult (HeaderMenu::add, 1); } },
        { "a removed panel", [] (Editor& editor)
            { editor.removePanel (*editor.getPanels()[0]); } },
    };
    const auto chunk = test::savedChunkOf (projectArrangement());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Processor processor;
        Editor editor (processor, makeRecordingPanel);
        processor.setStateInformation (chunk.getData(), (int)chunk.getSize());

        c.commit (editor);
        expectShowsTheProject (processor, editor);

        editor.tick (tickSeconds);
        expectShowsTheProject (processor, editor);
        editor.setSize (950, 420);
        EXPECT_EQ ((int)processor.copyState().getProperty (ids::width), 950) << "later gestures commit again";
    }
}

TEST (EditorRefresh, ARestoreLandingWhileTheEditorOpensIsLoaded)
{
    const auto chunk = test::savedChunkOf (projectArrangement());
    Processor processor;
    bool restored = false;
    // The first panel the editor builds is made while the host restores a project.
    Editor editor (processor, [&] (PanelContext& context, juce::ValueTree node)
        {
            if (! std::exchange (restored, true))
                processor.setStateInformation (chunk.getData(), (int)chunk.getSize());
            return makeRecordingPanel (context, std::move (node)); });
    expectShowsTheProject (processor, editor);
}

TEST (EditorRefresh, ABadSampleFromTheHostShowsInEveryMeterAsSilence)
{
    // Every meter, fed the same programme twice: once with one sample that is not a number, once with silence
    // in its place. Any meter that let the bad sample in would look different, or stop for good.
    constexpr int ticks = 150;
    constexpr int badTick = 30;
    const auto programme = [] (Processor& processor, int tick, float badSample)
    {
        juce::AudioBuffer<float> buffer (2, samplesPerTick);
        juce::Random random (tick);
        for (int i = 0; i < samplesPerTick; ++i)
        {
            const auto t = (double)(tick * samplesPerTick + i) / sampleRate;
            const auto x = 0.4f * (float)std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + 0.1f * (random.nextFloat() - 0.5f);
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, 0.7f * x + 0.05f * (random.nextFloat() - 0.5f));
        }
        if (tick == badTick)
            buffer.setSample (1, 17, badSample);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    };
    const auto picture = [&] (float badSample)
    {
        Processor processor;
        processor.prepareToPlay (sampleRate, samplesPerTick);
        processor.replaceState (test::stateWithPanels ({ PanelType::loudness, PanelType::levels, PanelType::history, PanelType::spectrum, PanelType::spectrogram, PanelType::stereo, PanelType::waveform, PanelType::oscilloscope }, 1600, 620), true);
        Editor editor (processor);
        for (int tick = 0; tick < ticks; ++tick)
        {
            programme (processor, tick, badSample);
            editor.tick (tickSeconds);
        }
        return editor.createComponentSnapshot (editor.getLocalBounds());
    };

    const auto clean = picture (0.0f);
    for (const auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        const auto image = picture (bad);
        int differing = 0;
        for (int y = 0; y < clean.getHeight(); ++y)
            for (int x = 0; x < clean.getWidth(); ++x)
                differing += image.getPixelAt (x, y) != clean.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

TEST (EditorRefresh, PaintingOnlyWhatEachTickMarksKeepsTheWholePicture)
{
    // A window peer repaints only the marked areas; after many ticks its picture must be exactly what painting
    // everything gives, for every meter and the glow around them.
    Processor processor;
    processor.prepareToPlay (sampleRate, samplesPerTick);
    processor.replaceState (test::stateWithPanels ({ PanelType::loudness, PanelType::levels, PanelType::history, PanelType::spectrum, PanelType::spectrogram, PanelType::stereo, PanelType::waveform, PanelType::oscilloscope }, 1200, 440), true);
    Editor editor (processor);
    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Image screen (juce::Image::ARGB, juce::roundToInt (1200 * scale), juce::roundToInt (440 * scale), true);
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, true);
        }
        // At a fractional scale the frames are pictures resampled by the renderer, which rounds a pixel on the
        // edge of a clip by up to a level differently; at whole scales the pieces match exactly.
        const auto tolerance = scale == std::floor (scale) ? 0 : 1;
        const auto expectScreenIsWhole = [&] (const char* when)
        {
            SCOPED_TRACE (when);
            const auto whole = editor.createComponentSnapshot (editor.getLocalBounds(), true, scale);
            int differing = 0;
            for (int y = 0; y < whole.getHeight(); ++y)
                for (int x = 0; x < whole.getWidth(); ++x)
                {
                    const auto a = screen.getPixelAt (x, y), b = whole.getPixelAt (x, y);
                    const auto difference = juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()));
                    differing += difference > tolerance ? 1 : 0;
                }
            EXPECT_EQ (differing, 0);
        };
        juce::Random random (7);
        // The meters take about seven seconds of silence to settle; at other scales a shorter run shows the picture.
        const int loudTicks = 120, quietTicks = scale == 1.0f ? 480 : 60;
        for (int tick = 0; tick < loudTicks + quietTicks; ++tick)
        {
            // Loud passages and pauses, so meters move, hold and fall, and the glow rises and fades; then a long
            // silence in which every meter and the glow settle.
            const auto amplitude = tick < loudTicks && (tick / 30) % 2 == 0 ? 0.5f : 0.0f;
            juce::AudioBuffer<float> buffer (2, samplesPerTick);
            for (int i = 0; i < samplesPerTick; ++i)
            {
                const auto x = amplitude * (float)std::sin (0.03 * (tick * samplesPerTick + i)) + amplitude * 0.2f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, 0.6f * x);
            }
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
            editor.tick (tickSeconds);

            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (editor.getTickRepaintRegion());
            editor.paintEntireComponent (g, true);
            if (tick == 89)
                expectScreenIsWhole ("at the end of a loud passage, every meter moving");
        }
        // In silence only the scrolling pictures still move (loudness history, spectrogram, waveform); the other
        // meters and the glow have settled and are not painted again.
        juce::Array<PanelType> moving;
        for (const auto& panel : editor.getPanels())
            if (editor.getTickRepaintRegion().intersects (panel->getBounds()))
                moving.add (panel->getType());
        if (scale == 1.0f)
        {
            EXPECT_EQ (moving, juce::Array<PanelType> ({ PanelType::history, PanelType::spectrogram, PanelType::waveform }));
        }
        expectScreenIsWhole ("after the silence");
    }
}
TEST (EditorRefresh, ASteadyRefreshAllocatesNothingAtAnySize)
{
    // A steady programme (the pictures scroll, the read-outs hold their text), twelve panels, small and large
    // windows at scale 1 and 2: once the caches are built, the tick and what a refresh paints (the window's own
    // picture and every panel; the header's buttons are painted only when they change) take nothing from the heap.
    struct Case
    {
        int width, height;
        float scale;
    };
    constexpr Case cases[] = { { 1280, 260, 1.0f }, { 1280, 260, 2.0f }, { 3200, 1600, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height) + " @" + juce::String (c.scale));
        Processor processor;
        processor.prepareToPlay (sampleRate, samplesPerTick);
        processor.replaceState (test::stateWithPanels ({ PanelType::loudness, PanelType::levels, PanelType::history, PanelType::spectrum, PanelType::spectrogram, PanelType::stereo, PanelType::waveform, PanelType::oscilloscope, PanelType::loudness, PanelType::spectrum, PanelType::stereo, PanelType::oscilloscope }, c.width, c.height), true);
        Editor editor (processor);
        test::NullGraphicsContext context (c.scale);
        const auto paintAllocations = [&]
        {
            juce::Graphics g (context);
            size_t count = 0;
            {
                test::ScopedAllocationCounter counter;
                editor.paint (g);
                count += counter.count();
            }
            for (const auto& panel : editor.getPanels())
                count += test::allocationsOfPaint (*panel, c.scale);
            return count;
        };
        for (int tick = 0; tick < 300; ++tick)
        {
            processTick (processor, 0.5f, tick);
            editor.tick (tickSeconds);
            paintAllocations();
        }
        size_t tickAllocations = 0, paintCount = 0;
        for (int tick = 300; tick < 360; ++tick)
        {
            processTick (processor, 0.5f, tick);
            {
                test::ScopedAllocationCounter counter;
                editor.tick (tickSeconds);
                tickAllocations += counter.count();
            }
            paintCount += paintAllocations();
        }
        EXPECT_EQ (tickAllocations, 0u);
        if (test::paintsAllocateNothingAt (c.scale))
        {
            EXPECT_EQ (paintCount, 0u);
        }
    }
}
} // namespace velmora
