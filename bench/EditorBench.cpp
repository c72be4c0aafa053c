// Cost of one editor refresh on the message thread: the tick with 800 new stereo samples (one 60 Hz frame at
// 48 kHz) and a paint into an image of what that tick marked for repainting, as the window's peer would do.
// Arrangements: the default layout at 1280x260, twelve panels of every type at 3200x1600, and each meter alone at
// 700x300. Each runs three ways in the same process: with the real meters fed two steady tones, with them fed the
// chorus of the demo programme, and as empty frames of the same types, so the ratios show what the meters add and
// what music costs them. A floor copies one window-sized image once, which is the least any refresh of that window
// costs.
// "editorHover" runs the default layout and twelve panels fed the demo programme with the pointer away and moving
// over a meter (a loudness history where there is one, whose moment the scrolling views then mark too).
// "core60Hz" is the share of one core a 60 Hz refresh takes (CPU time per frame x 60).
#include "EditorBench.h"

#include "audiofile/DemoProgramme.h"
#include "editor/Editor.h"
#include "processor/PanelCatalogue.h"
#include "processor/StateTree.h"
#include "render/ImageBlit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace velmora::bench
{
namespace
{
    constexpr double rate = 48000.0;
    constexpr int samplesPerFrame = 800;
    constexpr float frameSeconds = 1.0f / 60.0f;

    /** A panel of the node's type that draws its frame and nothing else. */
    class EmptyPanel final : public Panel
    {
    public:
        using Panel::Panel;
        void paintContent (juce::Graphics&, juce::Rectangle<float>) override { }
    };

    std::unique_ptr<Panel> makeEmptyPanel (PanelContext& context, juce::ValueTree node)
    {
        return std::make_unique<EmptyPanel> (context, std::move (node));
    }

    /** A stereo signal, long enough for a frame to take a fresh slice each time: two steady tones under faint
        noise (programme 0), or the chorus of the demo programme that the command-line tool measures and the hosted
        benchmark plays (1), where drums, bass, pads and the lead all play. The chorus alone, so that a run measures
        the same music whatever its number of iterations (a run from the start would time mostly the quiet intro). */
    const std::vector<float>& signal (int programme, int channel)
    {
        static const auto tones = []
        {
            std::vector<std::vector<float>> s (2, std::vector<float> ((size_t)rate));
            juce::Random random (1);
            for (size_t i = 0; i < s[0].size(); ++i)
            {
                const auto t = (double)i / rate;
                const auto tone = 0.3 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * t) + 0.1 * std::sin (juce::MathConstants<double>::twoPi * 3520.0 * t);
                s[0][i] = (float)tone + 0.05f * (random.nextFloat() - 0.5f);
                s[1][i] = (float)(0.8 * tone) + 0.05f * (random.nextFloat() - 0.5f);
            }
            return s;
        }();
        static const auto demo = []
        {
            constexpr double chorusStartSeconds = 14.0, chorusEndSeconds = 24.0; // the demo programme's sections
            const auto buffer = makeDemoProgramme (rate);
            const auto start = juce::jmin ((int)(chorusStartSeconds * rate), buffer.getNumSamples());
            const auto end = juce::jlimit (start, buffer.getNumSamples(), (int)(chorusEndSeconds * rate));
            std::vector<std::vector<float>> s (2);
            for (int c = 0; c < 2; ++c)
            {
                const auto* samples = buffer.getReadPointer (juce::jmin (c, buffer.getNumChannels() - 1));
                s[(size_t)c].assign (samples + start, samples + end);
            }
            return s;
        }();
        return (programme == demoProgramme ? demo : tones)[(size_t)channel];
    }

    void addCounters (benchmark::State& state)
    {
        // CPU seconds per frame x 60 frames per second.
        state.counters["core60Hz"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    /** Where a pointer rests in an arrangement's window: on its first loudness history (whose moment the
        scrolling views mark), else on its first spectrum, else on its first panel. */
    juce::Point<int> pointerPlace (const Editor& editor)
    {
        const Panel* chosen = nullptr;
        for (const auto type : { PanelType::history, PanelType::spectrum })
            for (const auto& panel : editor.getPanels())
                if (chosen == nullptr && panel->getType() == type)
                    chosen = panel.get();
        if (chosen == nullptr && ! editor.getPanels().empty())
            chosen = editor.getPanels().front().get();
        return chosen != nullptr ? chosen->getBounds().getCentre() : juce::Point<int>();
    }

    /** The refresh of an arrangement at a scale, with empty frames or the meters fed a programme, with the pointer
        away (pointer 0) or over a meter, moving a pixel a frame so its marks and label move every time (1). */
    void measureRefresh (benchmark::State& state, const Arrangement& arrangement, float scale, bool emptyFrames, int programme, int pointer)
    {
        const juce::ScopedJuceInitialiser_GUI gui;
        Processor processor;
        processor.prepareToPlay (rate, samplesPerFrame);
        processor.replaceState (stateFor (arrangement), true);
        Editor editor (processor, emptyFrames ? Editor::PanelFactory (makeEmptyPanel) : nullptr);
        juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float)arrangement.width * scale), juce::roundToInt ((float)arrangement.height * scale), true);
        const auto place = pointerPlace (editor);

        const auto& left = signal (programme, 0);
        const auto& right = signal (programme, 1);
        size_t position = 0;
        int frames = 0;
        double repaintedArea = 0.0; // logical pixels the ticks marked
        double repaintedRectangles = 0.0; // and in how many rectangles
        juce::AudioBuffer<float> block (2, samplesPerFrame);
        juce::MidiBuffer midi;
        const auto refresh = [&] (bool timed)
        {
            // The audio thread's share is not timed here: AudioBench measures it.
            if (timed)
                state.PauseTiming();
            block.copyFrom (0, 0, left.data() + position, samplesPerFrame);
            block.copyFrom (1, 0, right.data() + position, samplesPerFrame);
            processor.processBlock (block, midi);
            position = (position + samplesPerFrame) % (left.size() - samplesPerFrame);
            if (pointer != 0)
                editor.setPointerOverride (place + juce::Point<int> (frames++ % 40 - 20, 0));
            if (timed)
                state.ResumeTiming();
            editor.tick (frameSeconds);
            if (timed)
                for (const auto& area : editor.getTickRepaintRegion())
                {
                    repaintedArea += (double)area.getWidth() * (double)area.getHeight();
                    ++repaintedRectangles;
                }

            // As the window's peer does: only what the tick marked is painted again.
            juce::Graphics g (frame);
            g.addTransform (juce::AffineTransform::scale (scale));
            g.reduceClipRegion (editor.getTickRepaintRegion());
            editor.paintEntireComponent (g, true);
        };
        // Fill the meters' histories and caches first, so the loop measures the steady state.
        for (int i = 0; i < 120; ++i)
            refresh (false);
        for (auto _ : state)
            refresh (true);
        addCounters (state);
        // The share of the window a refresh paints again, on average.
        state.counters["repainted"] = repaintedArea / ((double)state.iterations() * arrangement.width * arrangement.height);
        state.counters["rectangles"] = repaintedRectangles / (double)state.iterations();
    }

    void editorRefresh (benchmark::State& state)
    {
        measureRefresh (state, arrangements()[(size_t)state.range (0)], (float)state.range (1), state.range (2) != 0, (int)state.range (3), 0);
    }

    /** The default layout and twelve panels fed the demo programme, the pointer away or moving over a meter. */
    void editorHover (benchmark::State& state)
    {
        measureRefresh (state, arrangements()[(size_t)state.range (0)], (float)state.range (1), false, demoProgramme, (int)state.range (2));
    }

    void copyFloor (benchmark::State& state)
    {
        const auto& arrangement = arrangements()[(size_t)state.range (0)];
        const auto scale = (float)state.range (1);

        // Moving the window's pixels once, row by row: what any refresh of the whole window costs at least.
        const auto widthPx = juce::roundToInt ((float)arrangement.width * scale), heightPx = juce::roundToInt ((float)arrangement.height * scale);
        juce::Image source (juce::Image::ARGB, widthPx, heightPx, true);
        juce::Image frame (juce::Image::ARGB, widthPx, heightPx, true);
        const auto copy = [&]
        {
            const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);
            juce::Image::BitmapData to (frame, juce::Image::BitmapData::writeOnly);
            for (int y = 0; y < heightPx; ++y)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t)(widthPx * from.pixelStride));
            benchmark::ClobberMemory();
        };
        copy();
        for (auto _ : state)
            copy();
        addCounters (state);
    }

    /** A picture the size of the default window at scale 2 drawn into it, clipped to the four panels' bodies
        (1,056,000 pixels) as a partial repaint would be: by the renderer (range 0 = 0) or by blitImageAt (1), from
        an opaque ARGB (range 1 = 0), an RGB (1) or a half-transparent ARGB (2) picture. */
    void imageDraw (benchmark::State& state)
    {
        const bool blit = state.range (0) != 0;
        const auto format = state.range (1) == 1 ? juce::Image::RGB : juce::Image::ARGB;
        constexpr int widthPx = 2560, heightPx = 520;
        juce::Image picture (format, widthPx, heightPx, false);
        picture.clear (picture.getBounds(), juce::Colour (state.range (1) == 2 ? 0x80203040 : 0xff203040));
        juce::Image frame (juce::Image::ARGB, widthPx, heightPx, true);
        juce::RectangleList<int> bodies;
        for (int i = 0; i < 4; ++i)
            bodies.add ({ 20 + i * 640, 60, 600, 440 });
        for (auto _ : state)
        {
            juce::Graphics g (frame);
            g.reduceClipRegion (bodies);
            if (blit)
                blitImageAt (g, picture, 0, 0);
            else
                g.drawImageAt (picture, 0, 0);
            benchmark::ClobberMemory();
        }
    }

    void refreshArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "arrangement", "scale", "emptyFrames", "programme" });
        for (int a = 0; a < (int)arrangements().size(); ++a)
            for (const auto scale : { 1, 2 })
                if (scale == 1 || arrangements()[(size_t)a].atScale2)
                {
                    for (const auto empty : { 0, 1 })
                        b->Args ({ a, scale, empty, tonesProgramme });
                    // Empty frames show no signal, so only the meters play the demo too.
                    b->Args ({ a, scale, 0, demoProgramme });
                }
        b->Unit (benchmark::kMillisecond);
    }

    void floorArguments (benchmark::internal::Benchmark* b)
    {
        b->ArgNames ({ "arrangement", "scale" });
        for (int a = 0; a < (int)arrangements().size(); ++a)
            for (const auto scale : { 1, 2 })
                if (scale == 1 || arrangements()[(size_t)a].atScale2)
                    b->Args ({ a, scale });
        b->Unit (benchmark::kMillisecond);
    }
} // namespace

const std::vector<Arrangement>& arrangements()
{
    static const auto list = []
    {
        std::vector<Arrangement> a;
        a.push_back ({ "default 1280x260", 1280, 260, -1, true });
        a.push_back ({ "twelve 3200x1600", 3200, 1600, -2, true });
        for (int type = 0; type < numPanelTypes; ++type)
            a.push_back ({ (getPanelTypeName (type) + " 700x300").toStdString(), 700, 300, type, false });
        return a;
    }();
    return list;
}

juce::ValueTree stateFor (const Arrangement& arrangement)
{
    auto state = makeDefaultState();
    if (arrangement.type != -1)
    {
        state.removeAllChildren (nullptr);
        if (arrangement.type == -2)
            for (int i = 0; i < maxPanels; ++i)
                state.appendChild (makePanelNode (i % numPanelTypes, 1.0), nullptr);
        else
            state.appendChild (makePanelNode (arrangement.type, 1.0), nullptr);
    }
    state.setProperty (ids::width, arrangement.width, nullptr);
    state.setProperty (ids::height, arrangement.height, nullptr);
    return state;
}
} // namespace velmora::bench

BENCHMARK (velmora::bench::editorRefresh)->Name ("editorRefresh")->Apply (velmora::bench::refreshArguments);
BENCHMARK (velmora::bench::editorHover)->Name ("editorHover")->ArgNames ({ "arrangement", "scale", "pointer" })->ArgsProduct ({ { 0, 1 }, { 1, 2 }, { 0, 1 } })->Unit (benchmark::kMillisecond);
BENCHMARK (velmora::bench::copyFloor)->Name ("copyFloor")->Apply (velmora::bench::floorArguments);
BENCHMARK (velmora::bench::imageDraw)->Name ("imageDraw")->ArgNames ({ "blit", "picture" })->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Unit (benchmark::kMicrosecond);
