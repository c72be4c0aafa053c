#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace velmora
{
/**
    Lock-free single-producer single-consumer ring of stereo sample pairs from the audio thread to the editor.
    Both channels share one pair of positions; a full ring drops the newest samples and keeps the unread ones.
*/
class SampleRing
{
public:
    static constexpr int capacity = 65536;

    SampleRing();

    /** Appends n samples of each channel, or as many as fit. Audio thread (the single producer). */
    void write (const float* leftIn, const float* rightIn, int n) noexcept;

    /** Moves up to maxSamples unread samples into the two outputs and returns how many. NaN and infinities come out
        as 0 and magnitudes are limited to 1e6 (+120 dBFS), so no panel's analysis can get stuck on a bad sample.
        Message thread (the single consumer). */
    int read (float* leftOut, float* rightOut, int maxSamples) noexcept;

    /** Discards everything unread; both positions return to 0. Only while nothing is written. */
    void reset() noexcept { fifo.reset(); }

    /** Lets every unread sample go, as a read that keeps none of them would. Message thread (the single consumer). */
    void discard() noexcept { fifo.finishedRead (fifo.getNumReady()); }

    /** How many samples are unread. Exact for the consumer; the producer may have added more since. */
    int getNumWaiting() const noexcept { return fifo.getNumReady(); }

private:
    juce::AbstractFifo fifo { capacity };
    std::vector<float> left;
    std::vector<float> right;
};
} // namespace velmora
