#pragma once

#include "panels/Panel.h"
#include "processor/Processor.h"
#include "support/AllocationCounter.h"
#include "support/NullGraphicsContext.h"
#include "support/Pictures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

namespace velmora::test
{
/** Test-only: the processor's meters, writable, for a test that sets up what the audio thread would take minutes
    of audio to write (a full history, exact values at a threshold). Processor's one friend, defined only here. */
struct ProcessorMeters
{
    static LoudnessMeter& loudness (Processor& processor) noexcept { return processor.loudness; }
};

/** A processor prepared for 48 kHz, as a host would leave it. */
inline std::unique_ptr<Processor> makePreparedProcessor()
{
    auto processor = std::make_unique<Processor>();
    processor->prepareToPlay (48000.0, 4800);
    return processor;
}

/** Runs buffer through the processor's audio callback in host-sized blocks. */
inline void play (Processor& processor, const juce::AudioBuffer<float>& buffer, int blockSize = 480)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = juce::jmin (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getNumChannels(), n);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            block.copyFrom (ch, 0, buffer, ch, start, n);
        processor.processBlock (block, midi);
    }
}

/** The panel painted as the editor paints it, at the display scale. */
inline juce::Image snapshot (juce::Component& panel, float scale = 1.0f)
{
    return panel.createComponentSnapshot (panel.getLocalBounds(), true, scale);
}

/** The panel painted as a window that composes the frames paints it: its frame under it, then magenta under the
    area the panel claims as opaque (what the window leaves unpainted there), then the panel over both. */
inline juce::Image paintOverClaimedArea (Panel& panel, float scale)
{
    juce::Image window (juce::Image::ARGB, juce::roundToInt ((float)panel.getWidth() * scale), juce::roundToInt ((float)panel.getHeight() * scale), true);
    juce::Graphics g (window);
    g.drawImageAt (panel.getFrameImage (scale), 0, 0);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.setColour (juce::Colours::magenta);
    g.fillRect (panel.getOpaqueArea (scale));
    panel.paintEntireComponent (g, true);
    return window;
}

/** Expects a meter's steady state to allocate nothing of its own: panel's content is painted once into a
    NullGraphicsContext at scale (which fills its caches), then rounds of tick() (one editor tick: samples and
    timerTick) each followed by a paint of the content must allocate nothing. Returns the glyphs the counted paints
    drew, for meters whose text must be among what was measured. */
template <typename Tick>
int expectTicksAndPaintsAllocateNothing (Panel& panel, Tick&& tick, int rounds = 1, float scale = 2.0f)
{
    NullGraphicsContext context (scale);
    juce::Graphics g (context);
    panel.paintContent (g, panel.contentBounds());
    const auto glyphsBefore = context.glyphs;

    const ScopedAllocationCounter counter;
    for (int i = 0; i < rounds; ++i)
    {
        tick();
        panel.paintContent (g, panel.contentBounds());
    }
    EXPECT_EQ (counter.count(), 0u);
    return context.glyphs - glyphsBefore;
}

/** Expects the steady frames of a meter to allocate nothing beyond its frame's own drawing: after warmUpTicks
    rounds of tick() (one editor tick) and a whole paint at scale, one more tick must allocate nothing, and the
    paint right after it no more than one of empty (a panel on the same node that paints no content). */
template <typename Tick>
void expectSteadyFramesAllocateNothing (Panel& panel, Panel& empty, float scale, Tick&& tick, int warmUpTicks = 20)
{
    for (int i = 0; i < warmUpTicks; ++i)
    {
        tick();
        allocationsOfPaint (panel, scale);
    }
    {
        const ScopedAllocationCounter counter;
        tick();
        EXPECT_EQ (counter.count(), 0u) << "tick";
    }
    allocationsOfPaint (empty, scale);
    EXPECT_EQ (allocationsOfPaint (panel, scale), allocationsOfPaint (empty, scale))
        << "a frame allocates nothing beyond the panel frame's own drawing";
}
} // namespace velmora::test
