#pragma once

#include <limits>

namespace velmora
{
class Processor;

/** What every panel sees of its editor: the processor, the palette and the signal format. The editor owns one and
    keeps it current; each panel holds a pointer to it. Message thread. */
struct PanelContext
{
    /** The editor's processor: the panels read its meters and request resets through it. */
    Processor* processor = nullptr;
    /** Current palette index, 0..numPalettes - 1 (processor/StateLimits.h). */
    int palette = 0;
    /** Sample rate of the pushed samples, in Hz; refreshed on every tick. */
    double sampleRate = 48000.0;
    /** Whether the input has more than one channel; refreshed on every tick. */
    bool stereo = true;
    /** The moment the pointer points at in a panel with a time axis, in seconds before now; NaN while it points
        at none. The panels with a time axis mark it. Refreshed on every tick. */
    double timeCursorSecondsAgo = std::numeric_limits<double>::quiet_NaN();
};
} // namespace velmora
