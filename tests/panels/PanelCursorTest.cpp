#include "panels/Panel.h"

#include "dsp/LoudnessMeter.h"
#include "panels/FrequencyGrid.h"
#include "panels/PanelFactory.h"
#include "panels/PanelHelpers.h"
#include "panels/SpectrumPanel.h"
#include "processor/StateTree.h"
#include "support/GlyphRecorder.h"
#include "support/MeterTestSupport.h"
#include "support/PanelTestSupport.h"
#include "support/Signals.h"
#include "theme/LookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace velmora
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int samplesPerTick = 800; // one 60 Hz refresh at 48 kHz
    constexpr float tickSeconds = 1.0f / 60.0f;
    constexpr int contentWidth = 600, contentHeight = 176;

    /** One meter of a type on the processor, fed as the editor feeds it. */
    struct CursorFixture
    {
        explicit CursorFixture (PanelType type, std::function<void (juce::ValueTree&)> setOptions = {})
            : processor (test::makePreparedProcessor())
        {
            context.processor = processor.get();
            auto node = makePanelNode (type, 1.0);
            if (setOptions)
                setOptions (node);
            panel = createPanel (context, node);
            panel->setBounds (0, 0, contentWidth + 14, contentHeight + 24);
        }

        /** The signal through the processor and the panel, one refresh's samples at a time. */
        void play (const juce::AudioBuffer<float>& signal)
        {
            juce::MidiBuffer midi;
            for (int start = 0; start + samplesPerTick <= signal.getNumSamples(); start += samplesPerTick)
            {
                juce::AudioBuffer<float> block (2, samplesPerTick);
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, signal, ch, start, samplesPerTick);
                processor->processBlock (block, midi);
                panel->pushSamples (block.getReadPointer (0), block.getReadPointer (1), samplesPerTick);
                panel->timerTick (tickSeconds);
            }
        }

        /** The pointer at position, or none, and the refresh that shows it; what that marked for repainting. */
        juce::RectangleList<int> point (std::optional<juce::Point<float>> position)
        {
            panel->setPointer (position);
            juce::RectangleList<int> changed;
            panel->refreshCursor (changed);
            return changed;
        }

        juce::Rectangle<float> content() const { return panel->contentBounds(); }

        std::unique_ptr<Processor> processor;
        PanelContext context;
        std::unique_ptr<Panel> panel;
    };

    template <typename Choice>
    std::function<void (juce::ValueTree&)> option (OptionId<Choice> id, Choice choice)
    {
        return [id, choice] (juce::ValueTree& node)
        { node.setProperty (getOptionKey (id), (int)choice, nullptr); };
    }

    juce::String levelText (float db)
    {
        char text[32];
        std::snprintf (text, sizeof (text), "%.1f", (double)db);
        return text;
    }

    /** The level the spectrum's trace shows nearest x: its vertices are every second point, each the larger of its
        pair. */
    float traceLevelAt (const SpectrumPanel& panel, float x)
    {
        const auto& levels = panel.analyser.outputs[0].levelsDb;
        const auto n = (int)levels.size();
        const auto content = panel.contentBounds();
        auto best = 0;
        for (int i = 0; i < n; i += 2)
            if (std::abs (content.getX() + (float)i * content.getWidth() / (float)(n - 1) - x) < std::abs (content.getX() + (float)best * content.getWidth() / (float)(n - 1) - x))
                best = i;
        return best + 1 < n ? juce::jmax (levels[(size_t)best], levels[(size_t)best + 1]) : levels[(size_t)best];
    }

    /** A history of 10 s of a 997 Hz tone at -30 dBFS, then 10 s at -15 (it reads -30 and -15 LUFS). */
    juce::AudioBuffer<float> loudnessStep()
    {
        return test::join (test::sine (997.0, -30.0, 10.0), test::sine (997.0, -15.0, 10.0));
    }

    /** 2 s of silence, a quarter second of a -6 dBFS tone, then 1.75 s of silence: four seconds, one waveform
        span. */
    juce::AudioBuffer<float> burst()
    {
        return test::join (test::join (test::silence (2.0), test::sine (997.0, -6.0, 0.25)), test::silence (1.75));
    }
} // namespace

TEST (PanelCursor, ReadOutNamesWhatThePointerIsOver)
{
    // Case: the panel, its options, the signal, where the pointer rests (in the content: fractions of its width
    // and height, or a column counted from the content's left), and the read-out's text (an empty expected line
    // is checked by `check` instead)
    struct Case
    {
        const char* name;
        PanelType type;
        std::function<void (juce::ValueTree&)> options;
        std::function<juce::AudioBuffer<float>()> signal;
        std::function<juce::Point<float> (const CursorFixture&)> pointer;
        std::function<juce::String (const CursorFixture&, juce::Point<float>)> expected;
        bool markAtPointer = true; // false where the mark is at a band's centre away from the pointer
    };
    const auto sine1k = []
    { return test::sine (1000.0, -6.0, 1.0); };
    const auto at1kHzOnTheFrequencyAxis = [] (const CursorFixture& f)
    { return juce::Point<float> (frequencyToX (1000.0f, f.content(), axisMinFrequencyHz, axisMaxFrequency (rate)), f.content().getCentreY()); };
    const auto column = [] (int c, float height = 0.5f)
    {
        return [c, height] (const CursorFixture& f)
        { return juce::Point<float> (f.content().getX() + (float)c + 0.5f, f.content().getY() + height * f.content().getHeight()); };
    };
    const auto historyAt = [] (int entry)
    {
        return [entry] (const CursorFixture& f, juce::Point<float>)
        {
            const auto& meter = f.processor->getLoudness();
            EXPECT_NEAR (meter.momentaryHistory[(size_t)entry], entry < 100 ? -30.0f : -15.0f, 0.1f) << "the fixture's step";
            return "-" + juce::String ((199 - entry) / 10.0, 1) + " s\nM " + levelText (meter.momentaryHistory[(size_t)entry]) + " LUFS\nS "
                + levelText (meter.shortTermHistory[(size_t)entry]) + " LUFS";
        };
    };
    const Case cases[] = {
        { "spectrum: a 1 kHz sine's peak, with the trace's level there", PanelType::spectrum, {}, sine1k, at1kHzOnTheFrequencyAxis,
            [] (const CursorFixture& f, juce::Point<float> p)
            {
                const auto level = traceLevelAt (dynamic_cast<const SpectrumPanel&> (*f.panel), p.x);
                EXPECT_GT (level, -20.0f) << "the pointer is over the sine's peak";
                return "1.00 kHz\nB5 +21 ct\n" + levelText (level) + " dB";
            } },
        { "spectrum in mid/side: both traces, a silent side", PanelType::spectrum, option (spectrumOptions::channels, spectrumOptions::Channels::midSide), sine1k,
            at1kHzOnTheFrequencyAxis,
            [] (const CursorFixture& f, juce::Point<float> p)
            { return "1.00 kHz\nB5 +21 ct\nM " + levelText (traceLevelAt (dynamic_cast<const SpectrumPanel&> (*f.panel), p.x)) + " dB\nS " + juce::String::fromUTF8 (noValueUtf8); } },
        { "spectrum bars: the 1/3-octave band's centre and level", PanelType::spectrum, option (spectrumOptions::style, spectrumOptions::Style::bars), sine1k,
            at1kHzOnTheFrequencyAxis,
            [] (const CursorFixture& f, juce::Point<float>)
            {
                const auto& bands = dynamic_cast<const SpectrumPanel&> (*f.panel).bands;
                return "1.00 kHz\n" + levelText (bands[16].levelDb) + " dB"; // 1000 x 2^(i / 3) for i = -16 .. 13
            } },
        // The axis runs from 20 Hz to 20 kHz, the bands from 22.1 Hz to 18 kHz: beyond them the nearest band reads.
        { "spectrum bars: left of the lowest band, that band", PanelType::spectrum, option (spectrumOptions::style, spectrumOptions::Style::bars), sine1k, column (0),
            [] (const CursorFixture& f, juce::Point<float>)
            { return "25 Hz\n" + levelText (dynamic_cast<const SpectrumPanel&> (*f.panel).bands.front().levelDb) + " dB"; },
            false },
        { "spectrum bars: right of the highest band, that band", PanelType::spectrum, option (spectrumOptions::style, spectrumOptions::Style::bars), sine1k, column (contentWidth - 1),
            [] (const CursorFixture& f, juce::Point<float>)
            { return "16.00 kHz\n" + levelText (dynamic_cast<const SpectrumPanel&> (*f.panel).bands.back().levelDb) + " dB"; },
            false },
        { "spectrogram: the sine's row and a column drawn 30 ticks ago", PanelType::spectrogram, {}, sine1k,
            [] (const CursorFixture& f)
            {
                const auto y = f.content().getBottom() - std::log (1000.0f / axisMinFrequencyHz) / std::log (axisMaxFrequency (rate) / axisMinFrequencyHz) * f.content().getHeight();
                return juce::Point<float> (f.content().getRight() - 1.0f - 2.0f * 30.0f + 0.5f, y); // Medium: 2 columns a tick
            },
            [] (const CursorFixture&, juce::Point<float>)
            { return juce::String ("1.00 kHz\nB5 +21 ct\n-0.50 s"); } },
        // With the 1 min span, one entry a column: the newest of 200 at column 599.
        { "loudness history: the last block before a step up", PanelType::history, {}, loudnessStep, column (499), historyAt (99) },
        { "loudness history: after the step, the momentary loudness has risen", PanelType::history, {}, loudnessStep, column (505), historyAt (105) },
        // A column of 320 samples (4 s over 600) ends (599 - column) x 320 samples ago; at these a column more or
        // less reads another time.
        { "waveform: inside a burst, its peak", PanelType::waveform, {}, burst, column (308),
            [] (const CursorFixture&, juce::Point<float>)
            { return juce::String ("-1.94 s\n-6.0 dBFS"); } },
        { "waveform: before the burst, silence", PanelType::waveform, {}, burst, column (98),
            [] (const CursorFixture&, juce::Point<float>)
            { return "-3.34 s\n" + juce::String::fromUTF8 (noValueUtf8); } },
        { "waveform in the stereo split: each channel's peak", PanelType::waveform, option (waveformOptions::layout, waveformOptions::Layout::stereoSplit), burst, column (308),
            [] (const CursorFixture&, juce::Point<float>)
            { return juce::String ("-1.94 s\nL -6.0 dBFS\nR -6.0 dBFS"); } },
        { "oscilloscope at fixed gain: half the window, half full scale", PanelType::oscilloscope, option (oscilloscopeOptions::gain, GainChoice::fixed), sine1k,
            [] (const CursorFixture& f)
            { return juce::Point<float> (f.content().getCentreX(), f.content().getCentreY() - 0.48f * f.content().getHeight() * 0.5f); },
            [] (const CursorFixture&, juce::Point<float>)
            { return juce::String ("10.00 ms\n+0.500\n-6.0 dBFS"); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CursorFixture f (c.type, c.options);
        f.play (c.signal());
        const auto position = c.pointer (f);
        const auto expected = c.expected (f, position);
        EXPECT_EQ (f.panel->getReadoutText (position), expected);

        // The label shows that text whole in a panel this size, beside the mark at the pointer.
        f.point (position);
        EXPECT_EQ (f.panel->getShownReadoutText(), expected);
        const auto area = f.panel->getCursorArea();
        EXPECT_EQ (area.containsPoint (position.toInt()), c.markAtPointer) << "the mark runs through the pointer";
    }
}

TEST (PanelCursor, SpectrumReadsNoLevelInSilenceAtAnyWidth)
{
    // Silence sits on the analyser's floor, which the tilt raises towards the highs; in a narrow panel a trace's
    // vertex lies octaves from the pointer, so the floor there is not the floor at the pointer. Silence reads the
    // em dash wherever the pointer is, in every style and trace.
    const auto noLevel = juce::String::fromUTF8 (noValueUtf8);
    for (const auto style : { spectrumOptions::Style::line, spectrumOptions::Style::bars })
        for (const auto channels : { spectrumOptions::Channels::stereo, spectrumOptions::Channels::midSide })
        {
            CursorFixture f (PanelType::spectrum, [&] (juce::ValueTree& node)
                {
                option (spectrumOptions::style, style) (node);
                option (spectrumOptions::channels, channels) (node); });
            for (const auto width : { 30, 60, 90, 200 })
            {
                f.panel->setBounds (0, 0, width + 14, contentHeight + 24);
                f.play (test::silence (0.5));
                for (auto x = f.content().getX() + 0.5f; x < f.content().getRight(); x += 1.0f)
                {
                    const auto lines = juce::StringArray::fromLines (f.panel->getReadoutText ({ x, f.content().getCentreY() }));
                    for (int i = style == spectrumOptions::Style::bars ? 1 : 2; i < lines.size(); ++i)
                        EXPECT_TRUE (lines[i].endsWith (noLevel)) << "style " << (int)style << ", channels " << (int)channels << ", width " << width << " at x " << x << ": " << lines[i];
                }
            }
        }
}

TEST (PanelCursor, ReadOutChangesNoPixelBesideItsMarksAndLabelAndLeavesWithinOneRefresh)
{
    // Every panel with a read-out, at scale 1 and 2: with the pointer over the content the panel paints what it
    // painted without it, except inside the marks and the label (and the title strip, which shows the hover); the
    // refresh marks those for repainting, and one refresh after the pointer leaves the picture is as before.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    theme::LookAndFeel lookAndFeel;
    for (const auto type : { PanelType::spectrum, PanelType::spectrogram, PanelType::history, PanelType::waveform, PanelType::oscilloscope })
        for (const auto scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (getPanelTypeName ((int)type)) + " @" + juce::String (scale));
            CursorFixture f (type);
            f.panel->setLookAndFeel (&lookAndFeel);
            f.play (test::join (test::noise (7, -20.0, 2.0), burst()));
            const auto before = test::snapshot (*f.panel, scale);

            const auto pointer = juce::Point<float> (f.content().getX() + 0.6f * f.content().getWidth(), f.content().getY() + 0.7f * f.content().getHeight());
            const auto marked = f.point (pointer);
            const auto area = f.panel->getCursorArea();
            EXPECT_FALSE (area.isEmpty());
            for (const auto& part : area)
                EXPECT_TRUE (marked.containsRectangle (part)) << "the refresh repaints what the cursor draws";
            const auto hovered = test::snapshot (*f.panel, scale);
            int inside = 0, outside = 0;
            for (int y = (int)(f.panel->headerBounds().getBottom() * scale); y < hovered.getHeight(); ++y)
                for (int x = 0; x < hovered.getWidth(); ++x)
                {
                    if (hovered.getPixelAt (x, y) == before.getPixelAt (x, y))
                        continue;
                    const auto logical = juce::Point<int> ((int)((float)x / scale), (int)((float)y / scale));
                    (area.containsPoint (logical) ? inside : outside) += 1;
                }
            EXPECT_EQ (outside, 0) << "pixels changed outside the marks and the label";
            EXPECT_GT (inside, 50) << "the read-out was drawn";

            const auto cleared = f.point (std::nullopt);
            for (const auto& part : area)
                EXPECT_TRUE (cleared.containsRectangle (part)) << "the refresh after leaving repaints where the cursor was";
            EXPECT_TRUE (f.panel->getCursorArea().isEmpty());
            EXPECT_EQ (test::differingPixels (test::snapshot (*f.panel, scale), before), 0);
            EXPECT_TRUE (f.point (std::nullopt).isEmpty()) << "nothing more to repaint";
            f.panel->setLookAndFeel (nullptr);
        }
}

TEST (PanelCursor, ADragFromTheBodyCarriesTheReadOutAndLeavesWithThePointer)
{
    // A press in the body and a drag: the read-out follows the pointer, and is gone within a refresh once the
    // pointer is dragged off the panel (the framework sends no exit until the button is released).
    CursorFixture f (PanelType::waveform);
    f.play (burst());
    const auto inside = f.content().getCentre(), further = inside.translated (40.0f, 0.0f);
    const auto refresh = [&f]
    {
        juce::RectangleList<int> changed;
        f.panel->refreshCursor (changed);
        return f.panel->getShownReadoutText();
    };
    f.panel->mouseEnter (test::mouseAt (*f.panel, inside, {}));
    f.panel->mouseDown (test::mouseAt (*f.panel, inside, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), inside));
    f.panel->mouseDrag (test::mouseAt (*f.panel, further, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), inside));
    EXPECT_EQ (refresh(), f.panel->getReadoutText (further));
    for (const auto away : { juce::Point<float> ((float)f.panel->getWidth() + 30.0f, inside.y), juce::Point<float> (inside.x, -20.0f) })
    {
        f.panel->mouseDrag (test::mouseAt (*f.panel, away, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), inside));
        EXPECT_TRUE (refresh().isEmpty()) << "dragged off to " << away.toString();
        EXPECT_TRUE (f.panel->getCursorArea().isEmpty());
        EXPECT_FALSE (f.panel->isHovered());
        f.panel->mouseDrag (test::mouseAt (*f.panel, further, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), inside));
        EXPECT_EQ (refresh(), f.panel->getReadoutText (further)) << "back over the panel";
    }
    f.panel->mouseUp (test::mouseAt (*f.panel, further, {}, inside));
}

TEST (PanelCursor, TimeCursorMarksTheColumnThatHoldsTheMoment)
{
    // A history and a waveform fed the same burst: the moment the waveform shows at a column is marked in the
    // history at the column holding the block that contains it, and the reverse.
    CursorFixture history (PanelType::history), waveform (PanelType::waveform);
    const auto signal = test::join (test::silence (16.0), burst());
    for (auto* f : { &history, &waveform })
        f->play (signal);

    // The waveform's column 310 ended (599 - 310) x 320 samples ago: 1.9267 s, in the block that ended 1.9 s ago,
    // entry 199 - 19 of the history's 200, drawn at column 180 + (600 - 200) (the 1 min span, an entry a column).
    const auto moment = waveform.panel->timeAt ({ waveform.content().getX() + 310.5f, waveform.content().getCentreY() });
    EXPECT_NEAR (moment, 289.0 * 320.0 / rate, 1.0e-9);
    history.context.timeCursorSecondsAgo = moment;
    history.point (std::nullopt);
    EXPECT_EQ (history.panel->getCursorArea().getBounds(), juce::Rectangle<int> ((int)history.content().getX() + 580, (int)history.content().getY(), 1, contentHeight));

    // Back from that history column: the block's end, 1.9 s ago, lies in waveform column 599 - floor (1.9 x 150).
    const auto entryEnd = history.panel->timeAt ({ history.content().getX() + 580.5f, history.content().getCentreY() });
    EXPECT_NEAR (entryEnd, 1.9, 1.0e-9);
    waveform.context.timeCursorSecondsAgo = entryEnd;
    waveform.point (std::nullopt);
    EXPECT_EQ (waveform.panel->getCursorArea().getBounds().getX(), (int)waveform.content().getX() + 599 - 285);

    // A moment beyond a panel's span is not marked there.
    waveform.context.timeCursorSecondsAgo = 12.0;
    waveform.point (std::nullopt);
    EXPECT_TRUE (waveform.panel->getCursorArea().isEmpty());
}

TEST (PanelCursor, NoNumberIsCutAtAnyPanelsSmallestSizes)
{
    // Every panel type with every option's every choice, painted at the smallest sizes a window gives it and with
    // the pointer over it: no text that holds a digit ends in an ellipsis or reaches past the frame's clip.
    const juce::Point<int> sizes[] = { { 22, 88 }, { 30, 88 }, { 40, 88 }, { 48, 60 }, { 60, 88 }, { 75, 88 }, { 110, 88 }, { 160, 60 } };
    for (int t = 0; t < numPanelTypes; ++t)
    {
        const auto& options = getPanelOptions (t);
        for (int o = -1; o < (int)options.size(); ++o)
            for (int choice = 0; choice < (o < 0 ? 1 : options[(size_t)o].choices.size()); ++choice)
            {
                CursorFixture f ((PanelType)t, [&] (juce::ValueTree& node)
                    {
                    if (o >= 0)
                        node.setProperty (options[(size_t)o].key, choice, nullptr); });
                f.play (test::join (test::sine (997.0, -8.0, 2.0), test::sine (120.0, -2.0, 0.5)));
                for (const auto size : sizes)
                {
                    SCOPED_TRACE (juce::String (getPanelTypeName (t)) + (o < 0 ? juce::String() : " " + juce::String (options[(size_t)o].label) + " " + options[(size_t)o].choices[choice]) + " at "
                        + juce::String (size.x) + "x" + juce::String (size.y));
                    f.panel->setBounds (0, 0, size.x, size.y);
                    f.play (test::sine (997.0, -8.0, 0.1));
                    f.point (f.content().getCentre());
                    test::GlyphRecorder recorder;
                    {
                        juce::Graphics g (recorder);
                        f.panel->paintEntireComponent (g, true);
                        // The grid labels, which the panels keep as pictures.
                        if (auto* spectrum = dynamic_cast<SpectrumPanel*> (f.panel.get()))
                            spectrum->drawFrequencyLabels (g, f.content());
                        if (t == (int)PanelType::spectrogram)
                            drawFrequencyGridLabels (g, f.content(), axisMinFrequencyHz, axisMaxFrequency (rate), f.panel->getOption (spectrogramOptions::scroll) == spectrogramOptions::Scroll::left,
                                juce::Colours::white, f.panel->textSpan());
                    }
                    for (const auto& run : recorder.runs())
                    {
                        if (! run.text.containsAnyOf ("0123456789"))
                            continue;
                        EXPECT_FALSE (run.text.endsWith ("...")) << "\"" << run.text << "\" is cut";
                        EXPECT_GE (run.left, f.panel->textSpan().getStart() - 0.01f) << "\"" << run.text << "\" runs past the frame";
                        EXPECT_LE (run.right, f.panel->textSpan().getEnd() + 0.01f) << "\"" << run.text << "\" runs past the frame";
                    }
                }
            }
    }
}
} // namespace velmora
