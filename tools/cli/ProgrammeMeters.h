#pragma once

#include "audiofile/Programme.h"

#include <functional>
#include <memory>

namespace velmora::cli
{
/**
    The meters a programme is measured with: the plug-in's own processor for mono and stereo, as a host runs it;
    for 3 to 8 channels the same loudness meter weighing each channel by its place (ChannelLayout::loudnessWeights),
    and true peak over every channel.
*/
class ProgrammeMeters
{
public:
    virtual ~ProgrammeMeters() = default;

    /** The meters for the programme's channel count. */
    static std::unique_ptr<ProgrammeMeters> forProgramme (const Programme& programme);

    /** Runs the whole programme through the meters in blocks of blockSize; afterBlock is called after every block
        with the number of samples measured so far, and returning false stops early. */
    virtual void run (Programme& programme, int blockSize, const std::function<bool (juce::int64 samplesDone)>& afterBlock) = 0;

    /** The loudness readings, histograms and history. */
    virtual const LoudnessMeter& loudness() const = 0;
    /** Largest true-peak magnitude over every channel, linear. */
    virtual float truePeakMax() const = 0;
    /** NaN or infinite samples met, over every channel; each was measured as silence. */
    virtual juce::uint64 nonFiniteSamples() const = 0;
};
} // namespace velmora::cli
