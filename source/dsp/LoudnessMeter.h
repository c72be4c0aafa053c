#pragma once

#include "dsp/Biquad.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace velmora
{
/** 0.1 LU bins from -70 LUFS upward; each bin keeps its count and the sum of the linear powers that fell in. */
struct LoudnessHistogram
{
    static constexpr int numBins = 800;
    std::array<int32_t, numBins> counts {};
    std::array<double, numBins> powerSums {};

    /** Bin of a loudness value in LUFS, clamped to the range. */
    static int binFor (float lufs) noexcept;
    void add (float lufs, double power) noexcept;
    void clear() noexcept;
};

/**
    BS.1770 loudness: K-weighting, 100 ms blocks, momentary (400 ms) and short-term (3 s) loudness after every
    block, the largest momentary and short-term values on a 10 ms grid, the gating histograms and a ten-minute
    history of both curves and their maxima.
    Fed on the audio thread; the editor reads the atomics, and the histograms and histories unsynchronised.
*/
class LoudnessMeter
{
public:
    static constexpr int numBlockPowers = 30;
    static constexpr int historyLength = 6000;
    /** Each 100 ms block is split into this many sub-blocks, at whose ends the maxima are evaluated. */
    static constexpr int subBlocksPerBlock = 10;

    LoudnessMeter();

    /** Designs the filters for the rate, sets the block length and resets every reading. */
    void prepare (double newSampleRate);

    /** Measures one block; right is null for a one-channel input. Consumes a pending reset first. Audio thread. */
    void process (const float* left, const float* right, int numSamples) noexcept;

    /** Clears everything measured; the filter coefficients stay. Audio thread or while processing is stopped. */
    void reset() noexcept;

    /** Samples until the current sub-block ends: the longest stretch whose energy addEnergy places exactly. */
    int samplesToSubBlockEnd() const noexcept { return subBlockEnds[(std::size_t)subBlocksDone] - samplesInBlock; }

    /** For channel layouts filtered elsewhere: adds the weighted K-weighted energy of numSamples samples and closes
        the sub-blocks and blocks that end there. A stretch longer than samplesToSubBlockEnd() is shared out over
        the sub-blocks it spans by their lengths, as if its power were even. Audio thread. */
    void addEnergy (double energy, int numSamples) noexcept;

    /** Latest momentary loudness in LUFS; -inf until four blocks exist. */
    std::atomic<float> momentaryLufs;
    /** Latest short-term loudness in LUFS; -inf until thirty blocks exist. */
    std::atomic<float> shortTermLufs;
    /** Largest momentary loudness in LUFS since the last reset, over every 400 ms window ending on the 10 ms
        grid; -inf when none. */
    std::atomic<float> momentaryMaxLufs;
    /** Largest short-term loudness in LUFS since the last reset, over every 3 s window ending on the 10 ms grid;
        -inf when none. */
    std::atomic<float> shortTermMaxLufs;

    double sampleRate = 48000.0;
    /** Samples per 100 ms block, at least 1. */
    int blockSize = 4800;
    int samplesInBlock = 0;
    int blocksSeen = 0;
    int blockIndex = 0;
    double blockEnergy = 0.0;
    /** Stage 1 left, stage 1 right, stage 2 left, stage 2 right. */
    std::array<Biquad, 4> filters {};
    std::array<double, numBlockPowers> blockPowers {};
    /** Sample counts within a block at which its sub-blocks end, round (k x blockSize / 10) for k = 1..10, so
        they tile the block exactly. */
    std::array<int, subBlocksPerBlock> subBlockEnds {};
    /** Sub-blocks of the current block completed so far, 0..9. */
    int subBlocksDone = 0;
    /** The current block's energy after each of its completed sub-blocks. */
    std::array<double, subBlocksPerBlock> currentSubBlockEnergies {};
    /** For each slot of blockPowers, that block's energy after each of its sub-blocks (the last is the block's). */
    std::array<std::array<double, subBlocksPerBlock>, numBlockPowers> subBlockEnergies {};
    /** Energy of the three newest blocks and of the twenty-nine newest: the whole blocks that every momentary and
        every short-term window ending within the current block spans. */
    double momentaryWholeBlocksEnergy = 0.0, shortTermWholeBlocksEnergy = 0.0;
    /** Mean powers behind momentaryMaxLufs and shortTermMaxLufs; 0 when none. */
    double momentaryMaxPower = 0.0, shortTermMaxPower = 0.0;
    LoudnessHistogram momentaryHistogram;
    LoudnessHistogram shortTermHistogram;
    /** Momentary LUFS per block, a ring indexed by historyWritten mod historyLength. */
    std::array<float, historyLength> momentaryHistory {};
    /** Short-term LUFS per block, same indexing as momentaryHistory. */
    std::array<float, historyLength> shortTermHistory {};
    /** momentaryMaxLufs at the end of each block, same indexing as momentaryHistory. */
    std::array<float, historyLength> momentaryMaxHistory {};
    /** shortTermMaxLufs at the end of each block, same indexing as momentaryHistory. */
    std::array<float, historyLength> shortTermMaxHistory {};
    /** History entries written since the last reset. */
    uint32_t historyWritten = 0;
    /** Set by any thread; process() resets before its next block. */
    std::atomic<bool> resetRequested { false };

private:
    /** Counts n filtered samples whose energy is already in blockEnergy; n never passes the next sub-block end. */
    void advance (int n) noexcept;
    void finishSubBlock() noexcept;
    void finishBlock() noexcept;
    void raiseMaxima (double momentaryPower, double shortTermPower) noexcept;
};

/** Integrated loudness in LUFS from the momentary histogram (absolute and relative gate); -inf when none. Message thread. */
double integratedLoudness (const LoudnessMeter& meter);

/** Loudness range in LU from the short-term histogram (EBU Tech 3342); 0 when undefined. Message thread. */
double loudnessRange (const LoudnessMeter& meter);

/** Integrated loudness in LUFS from a momentary histogram: one meter's, or the sum of several programmes'
    histograms, which gates their blocks as one programme (an album); -inf when none. */
double integratedLoudness (const LoudnessHistogram& momentary);

/** Loudness range in LU from a short-term histogram, one meter's or a sum of several; 0 when undefined. */
double loudnessRange (const LoudnessHistogram& shortTerm);
} // namespace velmora
