// Cost of one editor refresh on the message thread: the tick with 800 new stereo samples (one 60 Hz frame at
// 48 kHz) and a full paint into an image, for the default layout at 1280x260 and for twelve panels at 3200x1600, at
// scale 1 and 2. The floor, measured in the same run, draws only the cached background at the same size and scale.
// "core60Hz" is the share of one core a 60 Hz refresh takes (CPU time per frame x 60).
#include "editor/Editor.h"
#include "processor/StateTree.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int samplesPerFrame = 800;
constexpr float frameSeconds = 1.0f / 60.0f;
constexpr int panelTypes = 8;

struct Layout
{
    int width, height;
    bool twelvePanels;
};

constexpr Layout layouts[] = { { 1280, 260, false }, { 3200, 1600, true } };

juce::ValueTree stateFor (const Layout& layout)
{
    auto state = velmora::makeDefaultState();
    if (layout.twelvePanels)
    {
        state.removeAllChildren (nullptr);
        for (int i = 0; i < velmora::maxPanels; ++i)
            state.appendChild (velmora::makePanelNode (i % panelTypes, 1.0), nullptr);
    }
    state.setProperty (velmora::ids::width, layout.width, nullptr);
    state.setProperty (velmora::ids::height, layout.height, nullptr);
    return state;
}

/** A stereo programme of tones and noise, long enough for a frame to take a fresh slice each time. */
const std::vector<float>& signal()
{
    static const auto samples = []
    {
        std::vector<float> s ((size_t)rate);
        juce::Random random (1);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = 0.3f * (float)std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double)i / rate) + 0.05f * (random.nextFloat() - 0.5f);
        return s;
    }();
    return samples;
}

void addCounters (benchmark::State& state)
{
    // CPU seconds per frame x 60 frames per second.
    state.counters["core60Hz"] = benchmark::Counter (1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void editorRefresh (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto& layout = layouts[state.range (0)];
    const auto scale = (float)state.range (1);

    velmora::Processor processor;
    processor.prepareToPlay (rate, samplesPerFrame);
    processor.replaceState (stateFor (layout), true);
    velmora::Editor editor (processor);
    juce::Image frame (juce::Image::ARGB, juce::roundToInt ((float)layout.width * scale), juce::roundToInt ((float)layout.height * scale), true);

    const auto& samples = signal();
    size_t position = 0;
    const auto refresh = [&]
    {
        processor.sampleRing.write (samples.data() + position, samples.data() + position, samplesPerFrame);
        position = (position + samplesPerFrame) % (samples.size() - samplesPerFrame);
        editor.tick (frameSeconds);

        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        editor.paintEntireComponent (g, true);
    };
    refresh(); // the first frame builds the caches and touches the image's memory
    for (auto _ : state)
        refresh();
    addCounters (state);
}

void backgroundFloor (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto& layout = layouts[state.range (0)];
    const auto scale = (float)state.range (1);

    // The editor caches its background at the display's pixel scale.
    const auto widthPx = juce::roundToInt ((float)layout.width * scale), heightPx = juce::roundToInt ((float)layout.height * scale);
    juce::Image background (juce::Image::RGB, widthPx, heightPx, true);
    juce::Image frame (juce::Image::ARGB, widthPx, heightPx, true);
    const auto draw = [&]
    {
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImage (background, juce::Rectangle<float> ((float)layout.width, (float)layout.height));
    };
    draw();
    for (auto _ : state)
        draw();
    addCounters (state);
}

void layoutArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "twelvePanels", "scale" });
    for (const auto twelve : { 0, 1 })
        for (const auto scale : { 1, 2 })
            b->Args ({ twelve, scale });
    b->Unit (benchmark::kMillisecond);
}
} // namespace

BENCHMARK (editorRefresh)->Apply (layoutArguments);
BENCHMARK (backgroundFloor)->Apply (layoutArguments);
