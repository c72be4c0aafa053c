#include "editor/Editor.h"

#include "processor/StateTree.h"
#include "support/AllocationCounter.h"
#include "support/GlyphRecorder.h"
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
    // Has to agree with the two constants above: 800 / 48000 is 1/60 s, so one processTick
    // followed by one editor.tick moves audio and display on by the same time.
    constexpr float tickSeconds = 1.0f / 60.0f;

    using test::makeRecordingPanel;

    // Works only for an editor built with a factory that makes recording panels; for other panels
    // the reference cast throws std::bad_cast. The index is not checked, so callers make sure that
    // the panel exists.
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

    // Looks at direct children only and returns the first button whose name matches, or nullptr,
    // which callers must check.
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
    // The rectangles serve as four numbers here, minimum width and height then maximum width and
    // height, so that one failure prints all the limits.
    EXPECT_EQ (juce::Rectangle<int> (limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(), limits->getMaximumHeight()),
        juce::Rectangle<int> (420, 130, 3200, 1600));
    EXPECT_EQ (editor.getPanels().size(), 5u);

    editor.setSize (900, 400);
    // No tick runs between the resize and this copy, so setSize itself has to commit the new size.
    const auto committed = processor.copyState();
    EXPECT_EQ ((int)committed.getProperty (ids::width), 900);
    EXPECT_EQ ((int)committed.getProperty (ids::height), 400);
}

TEST (EditorWindow, HeaderButtonsKeepTheirWidthsDownToTheNarrowestWindow)
{
    Processor processor;
    Editor editor (processor);
    // 420 and 3200 are the narrowest and widest sizes the window allows; 1280 is the default.
    for (const auto width : { 420, 1280, 3200 })
    {
        SCOPED_TRACE (width);
        editor.setSize (width, 260);
        auto* view = findButton (editor, "VIEW");
        auto* palette = findButton (editor, "Palette");
        auto* add = findButton (editor, "+ PANEL");
        ASSERT_TRUE (view != nullptr && palette != nullptr && add != nullptr);
        // The header is laid out from the right edge: VIEW ends 6 pixels short of it, and the
        // palette and add buttons follow leftwards with gaps of 6. At width 420 they start at x =
        // 360, 206 and 128, so changing one width moves the buttons to its left.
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

    // No audio has been processed yet, so the panels must still get one push, with a count of 0,
    // and then their tick.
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
    // Sample i holds 0.0001 x (i + 1), so the first value of a push tells where reading began. It
    // starts above zero to stand apart from silence, and 2400 samples reach only 0.24.
    for (int i = 0; i < ramp.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            ramp.setSample (ch, i, 1.0e-4f * (float)(i + 1));
    juce::MidiBuffer midi;
    processor.processBlock (ramp, midi);
    editor.tick (tickSeconds);
    for (size_t i = 0; i < editor.getPanels().size(); ++i)
    {
        // Three ticks' worth of audio arrived in one block, and a single tick has to deliver all
        // 2400 samples rather than one tick's 800.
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
    // One editor serves all the cases, since lastDt is read straight after its own tick.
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
    // Takes a new snapshot on each call and reads the pixel 2 units left of the first panel,
    // halfway down, where the glow shows outside the panel body.
    const auto probe = [&]
    { return editor.createComponentSnapshot (editor.getLocalBounds()).getPixelAt (panel.getX() - 2, panel.getCentreY()); };

    int tickIndex = 0;
    // One second of tone, enough for the glow to pass 0.5.
    for (; tickIndex < 60; ++tickIndex)
    {
        processTick (processor, 0.5f, tickIndex);
        editor.tick (tickSeconds);
    }
    EXPECT_GT (editor.getGlowLevel(), 0.5f);
    // Has to be read before the silence below, because the editor keeps only its current glow.
    const auto glowing = probe();

    // Two seconds of silence. Blocks are still processed, so the fade comes from quiet samples and
    // not from audio that stopped arriving.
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

namespace
{
    /** An editor's state with the three scrolling views and no glow, so a refresh without samples leaves every
        pixel as it was. */
    juce::ValueTree timeViewsState (int width = 1200, int height = 300)
    {
        auto state = test::stateWithPanels ({ PanelType::history, PanelType::spectrogram, PanelType::waveform }, width, height);
        state.setProperty (ids::glow, false, nullptr);
        return state;
    }

    /** Plays ticks of a stereo 1 kHz sine at amplitude (0 for silence), one refresh each. */
    void playTicks (Processor& processor, Editor& editor, int ticks, float amplitude, int& tickIndex)
    {
        for (int i = 0; i < ticks; ++i, ++tickIndex)
        {
            processTick (processor, amplitude, tickIndex);
            editor.tick (tickSeconds);
        }
    }

    /** The first column of area (editor coordinates) from the left where row y's pixel differs from the same row's
        pixel at the area's left edge by more than a faint tint: where something starts to be drawn on that row. */
    int firstDrawnColumn (const juce::Image& image, juce::Rectangle<int> area, int y)
    {
        const auto background = image.getPixelAt (area.getX() + 2, y);
        for (int x = area.getX() + 2; x < area.getRight(); ++x)
            if (test::colourDistance (image.getPixelAt (x, y), background) > 60)
                return x;
        return -1;
    }
} // namespace

TEST (EditorCursor, TheMomentUnderThePointerIsMarkedInTheOtherViewsOnTheirPictures)
{
    // Four seconds of silence, then a tone: the history's step, the spectrogram's first bright column and the
    // waveform's first loud column are the same moment. The pointer on the waveform's first loud column marks the
    // other two where their own pictures show the onset, and the pointer on the history's step marks the waveform's.
    Processor processor;
    processor.prepareToPlay (sampleRate, samplesPerTick);
    processor.replaceState (timeViewsState(), true);
    Editor editor (processor);
    int tick = 0;
    playTicks (processor, editor, 240, 0.0f, tick);
    playTicks (processor, editor, 60, 0.5f, tick);
    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());

    const auto& history = *editor.getPanels()[0];
    const auto& spectrogram = *editor.getPanels()[1];
    const auto& waveform = *editor.getPanels()[2];
    const auto contentOf = [] (const Panel& panel)
    { return panel.contentBounds().toNearestInt() + panel.getPosition(); };
    // Rows the tone reaches and silence does not: inside the tone's waveform above the centre line; the momentary
    // area between the -24 and -36 LUFS grid lines.
    const auto rowAt = [&contentOf] (const Panel& panel, float share)
    { return contentOf (panel).getY() + (int)(share * (float)contentOf (panel).getHeight()); };
    const auto waveformOnset = firstDrawnColumn (picture, contentOf (waveform), rowAt (waveform, 0.4f));
    const auto historyStep = firstDrawnColumn (picture, contentOf (history), rowAt (history, 0.6f));
    const auto spectrogramRow = contentOf (spectrogram).getBottom() - (int)(std::log (1000.0f / 20.0f) / std::log (1000.0f) * (float)contentOf (spectrogram).getHeight());
    const auto spectrogramOnset = firstDrawnColumn (picture, contentOf (spectrogram), spectrogramRow);
    ASSERT_GT (waveformOnset, 0);
    ASSERT_GT (historyStep, 0);
    ASSERT_GT (spectrogramOnset, 0);

    const auto markColumn = [] (const Panel& panel)
    {
        const auto area = panel.getCursorArea();
        return area.isEmpty() ? -1 : area.getBounds().getX() + panel.getX();
    };
    editor.setPointerOverride (juce::Point<int> (waveformOnset, contentOf (waveform).getCentreY()));
    editor.tick (tickSeconds);
    EXPECT_TRUE (std::isfinite (editor.getTimeCursor()));
    // A history column spans 100 ms blocks (1 min over its width) and the momentary loudness rises within one; the
    // spectrogram draws two columns a refresh.
    EXPECT_NEAR (markColumn (history), historyStep, 2);
    EXPECT_NEAR (markColumn (spectrogram), spectrogramOnset, 3);
    EXPECT_EQ (markColumn (waveform), waveformOnset) << "the pointer's own mark";

    // Nothing else in the window changed: only the marks, the label and the hovered panel's title strip.
    const auto hovered = editor.createComponentSnapshot (editor.getLocalBounds());
    juce::RectangleList<int> allowed (waveform.headerBounds().toNearestInt() + waveform.getPosition());
    for (const auto* panel : { &history, &spectrogram, &waveform })
    {
        auto area = panel->getCursorArea();
        area.offsetAll (panel->getPosition());
        allowed.add (area);
    }
    int outside = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            outside += picture.getPixelAt (x, y) != hovered.getPixelAt (x, y) && ! allowed.containsPoint ({ x, y }) ? 1 : 0;
    EXPECT_EQ (outside, 0);

    // From the history's step back to the waveform.
    editor.setPointerOverride (juce::Point<int> (historyStep, contentOf (history).getCentreY()));
    editor.tick (tickSeconds);
    EXPECT_NEAR (markColumn (waveform), waveformOnset, 100.0 / 1000.0 * 4.0 * contentOf (waveform).getWidth() / 4.0 + 1.0)
        << "within the history block's 100 ms";

    // Gone within one refresh, and nothing else was left behind.
    editor.setPointerOverride (std::nullopt);
    editor.tick (tickSeconds);
    EXPECT_FALSE (std::isfinite (editor.getTimeCursor()));
    for (const auto* panel : { &history, &spectrogram, &waveform })
        EXPECT_TRUE (panel->getCursorArea().isEmpty());
    EXPECT_EQ (test::differingPixels (editor.createComponentSnapshot (editor.getLocalBounds()), picture), 0);
}

TEST (EditorCursor, PaintingOnlyWhatEachTickMarksKeepsTheWholePictureWhileThePointerMoves)
{
    // The pointer wanders over every panel (and between them) while the programme plays; painting only what each
    // refresh marks must give the picture that painting everything gives.
    Processor processor;
    processor.prepareToPlay (sampleRate, samplesPerTick);
    processor.replaceState (test::stateWithPanels ({ PanelType::loudness, PanelType::history, PanelType::spectrum, PanelType::spectrogram, PanelType::waveform, PanelType::oscilloscope }, 1200, 300), true);
    Editor editor (processor);
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Image screen (juce::Image::ARGB, juce::roundToInt (1200 * scale), juce::roundToInt (300 * scale), true);
        {
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (scale));
            editor.paintEntireComponent (g, true);
        }
        int tick = 0;
        for (int step = 0; step < 240; ++step)
        {
            if (step % 7 == 0)
                editor.setPointerOverride (juce::Point<int> ((step * 37) % 1200, 40 + (step * 53) % 250));
            if (step == 200)
                editor.setPointerOverride (std::nullopt);
            playTicks (processor, editor, 1, step < 120 ? 0.5f : 0.05f, tick);
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (editor.getTickRepaintRegion());
            editor.paintEntireComponent (g, true);
            if (step == 150 || step == 239)
            {
                SCOPED_TRACE (step);
                EXPECT_EQ (test::differingPixels (screen, editor.createComponentSnapshot (editor.getLocalBounds(), true, scale)), 0);
            }
        }
    }
}

TEST (EditorCursor, HoveringAMeterAllocatesNothingPerRefresh)
{
    // The pointer rests on each meter with a read-out while a programme plays, so its values (and the marks in the
    // other views) change on every refresh: once warmed up, the tick and what a refresh paints take nothing from
    // the heap, at scale 1 and 2.
    for (const auto scale : { 1.0f, 2.0f })
    {
        Processor processor;
        processor.prepareToPlay (sampleRate, samplesPerTick);
        processor.replaceState (test::stateWithPanels ({ PanelType::history, PanelType::spectrum, PanelType::spectrogram, PanelType::waveform, PanelType::oscilloscope }, 1280, 260), true);
        Editor editor (processor);
        test::NullGraphicsContext context (scale);
        for (const auto& panel : editor.getPanels())
        {
            SCOPED_TRACE (juce::String (getPanelTypeName ((int)panel->getType())) + " @" + juce::String (scale));
            const auto content = panel->contentBounds() + panel->getPosition().toFloat();
            int tick = 0;
            size_t count = 0;
            for (int i = 0; i < 120; ++i)
            {
                // The pointer drifts, so the label moves and its text changes.
                editor.setPointerOverride (juce::Point<int> ((int)content.getX() + 20 + (i % 40), (int)content.getCentreY() + (i % 9)));
                processTick (processor, 0.5f * (float)(1 + i % 3) / 3.0f, tick++);
                test::ScopedAllocationCounter counter;
                editor.tick (tickSeconds);
                juce::Graphics g (context);
                editor.paint (g);
                for (const auto& p : editor.getPanels())
                    p->paintEntireComponent (g, true);
                if (i >= 60)
                    count += counter.count();
            }
            if (test::paintsAllocateNothingAt (scale))
            {
                EXPECT_EQ (count, 0u);
            }
            EXPECT_FALSE (panel->getShownReadoutText().isEmpty());
        }
    }
}
TEST (EditorCursor, NoNumberIsCutInTheSmallestWindow)
{
    // The default layout and twelve panels of every type in a 420 x 130 window, the pointer away and over each
    // panel: no text holding a digit ends in an ellipsis or reaches past its panel's frame.
    auto twelve = test::stateWithPanels ({ PanelType::loudness, PanelType::levels, PanelType::history, PanelType::spectrum, PanelType::spectrogram, PanelType::stereo, PanelType::waveform, PanelType::oscilloscope, PanelType::loudness, PanelType::levels, PanelType::history, PanelType::spectrum }, minWindowWidth, minWindowHeight);
    auto standard = makeDefaultState();
    standard.setProperty (ids::width, minWindowWidth, nullptr);
    standard.setProperty (ids::height, minWindowHeight, nullptr);
    for (const auto& [name, state] : { std::pair { "default", standard }, std::pair { "twelve", twelve } })
    {
        Processor processor;
        processor.prepareToPlay (sampleRate, samplesPerTick);
        processor.replaceState (state, true);
        Editor editor (processor);
        int tick = 0;
        playTicks (processor, editor, 300, 0.4f, tick);
        std::vector<std::optional<juce::Point<int>>> pointers { std::nullopt };
        for (const auto& panel : editor.getPanels())
            pointers.push_back (panel->getBounds().getCentre());
        for (const auto& pointer : pointers)
        {
            SCOPED_TRACE (juce::String (name) + (pointer.has_value() ? " pointer at " + pointer->toString() : juce::String()));
            editor.setPointerOverride (pointer);
            playTicks (processor, editor, 2, 0.4f, tick);
            test::GlyphRecorder recorder;
            {
                juce::Graphics g (recorder);
                editor.paintEntireComponent (g, true);
            }
            int numbers = 0;
            for (const auto& run : recorder.runs())
            {
                if (! run.text.containsAnyOf ("0123456789"))
                    continue;
                ++numbers;
                EXPECT_FALSE (run.text.endsWith ("...")) << "\"" << run.text << "\" is cut";
                const Panel* holder = nullptr;
                for (const auto& panel : editor.getPanels())
                    if (panel->getBounds().toFloat().contains (run.left + 0.5f, run.baseline - 2.0f))
                        holder = panel.get();
                if (holder == nullptr)
                    continue;
                const auto span = holder->textSpan() + (float)holder->getX();
                EXPECT_TRUE (span.getStart() - 0.01f <= run.left && run.right <= span.getEnd() + 0.01f) << "\"" << run.text << "\" runs past its panel's frame";
            }
            EXPECT_GE (numbers, 4) << "the meters' numbers were seen";
        }
    }
}
} // namespace velmora
